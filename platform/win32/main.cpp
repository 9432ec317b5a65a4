// kelvo.exe: the battery monitor in the notification area, on Win32. It
// takes no command line and reads no environment variable of its own.
#include "core/monitor.h"
#include "platform/win32/win32_forms.h"
#include "platform/win32/win32_platform.h"

#include <clocale>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::setlocale(LC_ALL, "");
    kelvo::win32::Win32Platform platform(kelvo::LocaleCodePage());
    kelvo::Engine engine(platform);
    kelvo::win32::RegisterWin32Forms(platform, engine);
    platform.LoadForm(kelvo::FormId::frmKelvo);
    return platform.Run();
}
