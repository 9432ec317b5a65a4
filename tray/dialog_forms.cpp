/*
 * Passes the registrar one factory for each entry of kWarnings, then one for each dialog.
 */
#include "tray/dialog_forms.h"

#include <memory>

#include "core/monitor.h"
#include "log/frm_start.h"
#include "settings/frm_config.h"
#include "warn/alert_window.h"

namespace kelvo {

void RegisterDialogForms(Engine& engine, const FormRegistrar& add) {
    for (const Warning& warning : kWarnings) {
        // Copied by value into the factory, which may run after this loop pass has ended.
        const FormId form = warning.form;
        add(form, [&engine, form] { return std::make_unique<AlertWindow>(engine.platform, form); });
    }
    add(FormId::frmStart, [&engine] { return std::make_unique<FrmStart>(engine); });
    add(FormId::frmConfig, [&engine] { return std::make_unique<FrmConfig>(engine); });
}

}  // namespace kelvo
