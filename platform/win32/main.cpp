// kelvo.exe: the battery monitor in the notification area, on Win32. It
// takes no command line and reads no environment variable of its own.
#include "core/monitor.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/win32_forms.h"
#include "platform/win32/win32_platform.h"

#include <clocale>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::setlocale(LC_ALL, "");
    kelvo::win32::Win32Platform platform(kelvo::LocaleCodePage());
    // One per session: a second pair of icons would give every sound and
    // alert twice.
    const kelvo::win32::SessionInstance instance(platform.App().exeName);
    if (instance.AlreadyRunning()) {
        kelvo::win32::SayAlreadyRunning();
        return 1;
    }
    kelvo::Engine engine(platform);
    kelvo::win32::RegisterWin32Forms(platform, engine);
    platform.LoadForm(kelvo::FormId::frmKelvo);
    return platform.Run();
}
