#include "platform/qt/dialog_forms.h"

#include <memory>

#include "core/monitor.h"
#include "platform/qt/alert_window.h"
#include "platform/qt/frm_config.h"
#include "platform/qt/frm_start.h"

namespace kelvo {

void RegisterDialogForms(Engine& engine, const FormRegistrar& add) {
    for (const Warning& warning : kWarnings) {
        const FormId form = warning.form;
        add(form, [&engine, form] { return std::make_unique<AlertWindow>(engine.platform, form); });
    }
    add(FormId::frmStart, [&engine] { return std::make_unique<FrmStart>(engine); });
    add(FormId::frmConfig, [&engine] { return std::make_unique<FrmConfig>(engine); });
}

}  // namespace kelvo
