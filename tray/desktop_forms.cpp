/*
 * Registers the main form directly and the other forms through RegisterDialogForms.
 */
#include "tray/desktop_forms.h"

#include <memory>

#include "tray/dialog_forms.h"
#include "tray/frm_kelvo.h"

namespace kelvo {

// The factories keep references, so the engine and platform must outlive them.
void RegisterDesktopForms(DesktopPlatform& platform, Engine& engine) {
    platform.RegisterForm(FormId::frmKelvo, [&] { return std::make_unique<FrmKelvo>(engine, platform); });
    RegisterDialogForms(
        engine, [&platform](FormId form, FormFactory factory) { platform.RegisterForm(form, std::move(factory)); });
}

}  // namespace kelvo
