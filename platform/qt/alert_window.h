// frm30min, frm15min and frm05min: one large button with the warning, a
// window that keeps raising itself on its own timer until it is closed.
// Taking and handing back the foreground is the program's side of loading
// and unloading it (AlertForegrounds).
#pragma once

#include <QPushButton>
#include <QTimer>

#include "platform/form_actions.h"
#include "platform/qt/desktop_form.h"
#include "platform/qt/form_window.h"
#include "warn/alert_placement.h"

namespace kelvo {

class AlertWindow final : public DesktopForm {
public:
    // form: frm30min, frm15min or frm05min.
    AlertWindow(FormActions& actions, FormId form);

    QWidget& Window() override { return window_; }
    void Load() override;
    void Unload() override;

    void cmdOK_Click();
    void Timeup_Timer();

    // The warning this window gives.
    const Warning& Given() const { return warning_; }
    QPushButton& cmdOK() { return cmdOK_; }
    QTimer& Timeup() { return timeup_; }

private:
    FormActions& actions_;
    const Warning& warning_;
    FormWindow window_;
    QPushButton cmdOK_;
    QTimer timeup_;
};

}  // namespace kelvo
