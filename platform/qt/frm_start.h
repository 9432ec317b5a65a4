// frmStart, the log start dialog: the log file name and the memo for the
// first line, Cancel and Start. Modeless; what Start does is the program's
// (the log commands' StartFromDialog).
#pragma once

#include <QLabel>
#include <QPushButton>

#include "log/log_commands.h"
#include "platform/form_actions.h"
#include "platform/qt/desktop_form.h"
#include "platform/qt/form_window.h"

namespace kelvo {

class FrmStart final : public DesktopForm {
public:
    explicit FrmStart(FormActions& actions);

    QWidget& Window() override { return window_; }
    void Load() override;

    void txtFile_GotFocus();
    void txtMemo_GotFocus();
    void cmdStart_Click();
    void cmdCancel_Click();

    QLabel& lblFile() { return lblFile_; }
    QLabel& lblMemo() { return lblMemo_; }
    TextBox& txtFile() { return txtFile_; }
    TextBox& txtMemo() { return txtMemo_; }
    QPushButton& cmdCancel() { return cmdCancel_; }
    QPushButton& cmdStart() { return cmdStart_; }

private:
    FormActions& actions_;
    FormWindow window_;
    QLabel lblFile_;
    TextBox txtFile_;
    QLabel lblMemo_;
    TextBox txtMemo_;
    QPushButton cmdCancel_;
    QPushButton cmdStart_;
};

}  // namespace kelvo
