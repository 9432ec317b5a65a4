// frm30min, frm15min and frm05min: one large button with the warning, a
// window that keeps raising itself on its own timer until it is closed, and
// then hands the foreground back to the window that had it before. They
// call the platform only, nothing else of the program.
#pragma once

#include <QPushButton>
#include <QTimer>

#include "platform/platform.h"
#include "platform/qt/desktop_form.h"
#include "platform/qt/form_window.h"
#include "warn/alert_placement.h"

namespace kelvo {

class AlertWindow final : public DesktopForm {
public:
    // form: frm30min, frm15min or frm05min.
    AlertWindow(Platform& platform, FormId form);

    QWidget& Window() override { return window_; }
    void Load() override;
    void Unload() override;

    void cmdOK_Click();
    void Timeup_Timer();

    // The warning this window gives.
    const Warning& Given() const { return warning_; }
    HWND PrevWindow() const { return prevWindow_; }
    QPushButton& cmdOK() { return cmdOK_; }
    QTimer& Timeup() { return timeup_; }

private:
    Platform& platform_;
    const Warning& warning_;
    FormWindow window_;
    QPushButton cmdOK_;
    QTimer timeup_;
    HWND prevWindow_ = 0;  // the foreground window before this one opened
};

}  // namespace kelvo
