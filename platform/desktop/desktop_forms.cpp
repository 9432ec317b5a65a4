/*
 * Fills the platform's form registry with factories, so a form is built when asked for. The
 * factories keep references to engine and platform, which must outlive them; the platform owns the
 * dialogs' actions.
 */
#include "platform/desktop/desktop_forms.h"

#include <memory>

#include "platform/desktop/frm_kelvo.h"
#include "platform/qt/dialog_forms.h"

namespace kelvo {

void RegisterDesktopForms(DesktopPlatform& platform, Engine& engine) {
    platform.RegisterForm(FormId::frmKelvo, [&] { return std::make_unique<FrmKelvo>(engine, platform); });
    FormActions& actions = platform.KeepFormActions(std::make_unique<EngineFormActions>(engine));
    RegisterDialogForms(
        actions, [&platform](FormId form, FormFactory factory) { platform.RegisterForm(form, std::move(factory)); });
}

}  // namespace kelvo
