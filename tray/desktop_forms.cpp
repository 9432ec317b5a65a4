#include "tray/desktop_forms.h"

#include <memory>

#include "tray/frm_kelvo.h"

namespace kelvo {

void RegisterDesktopForms(DesktopPlatform& platform, Engine& engine) {
    platform.RegisterForm(FormId::frmKelvo,
                          [&] { return std::make_unique<FrmKelvo>(engine, platform); });
    // The alert windows (frm30min, frm15min, frm05min) and the dialogs
    // (frmStart, frmConfig) register here as they are written.
}

}  // namespace kelvo
