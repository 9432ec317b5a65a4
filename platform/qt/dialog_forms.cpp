/*
 * Builds no form itself: it hands over one factory per form, and each call of a factory makes a
 * new object.
 */
#include "platform/qt/dialog_forms.h"

#include <memory>

#include "platform/qt/alert_window.h"
#include "platform/qt/frm_config.h"
#include "platform/qt/frm_start.h"

namespace kelvo {

void RegisterDialogForms(FormActions& actions, const FormRegistrar& add) {
    for (const Warning& warning : kWarnings) {
        // Copied so that the stored factory holds the id itself.
        const FormId form = warning.form;
        add(form, [&actions, form] { return std::make_unique<AlertWindow>(actions, form); });
    }
    add(FormId::frmStart, [&actions] { return std::make_unique<FrmStart>(actions); });
    add(FormId::frmConfig, [&actions] { return std::make_unique<FrmConfig>(actions); });
}

}  // namespace kelvo
