#include "platform/win32/win32_forms.h"

#include "core/monitor.h"
#include "platform/win32/alert_window.h"
#include "platform/win32/frm_config.h"
#include "platform/win32/frm_kelvo.h"
#include "platform/win32/frm_start.h"

namespace kelvo::win32 {

void RegisterWin32Forms(Win32Platform& platform, Engine& engine) {
    // The other forms are owned by the main form's window: no task-bar
    // buttons, and they go when the program goes.
    auto owner = [&platform] { return FromEngine(platform.FormHandle(FormId::frmKelvo)); };
    platform.RegisterForm(FormId::frmKelvo, [&] { return std::make_unique<FrmKelvo>(engine, platform); });
    for (const Warning& alert : kWarnings) {
        const FormId form = alert.form;
        platform.RegisterForm(
            form, [&platform, owner, form] { return std::make_unique<AlertWindow>(platform, form, owner()); });
    }
    platform.RegisterForm(FormId::frmStart, [&engine, owner] { return std::make_unique<FrmStart>(engine, owner()); });
    platform.RegisterForm(FormId::frmConfig, [&engine, owner] { return std::make_unique<FrmConfig>(engine, owner()); });
}

}  // namespace kelvo::win32
