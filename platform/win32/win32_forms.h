// The program's six forms on Win32, drawn from the same Qt-free logic as
// the desktop's (placement, log commands, option table, main-form logic).
#pragma once

namespace kelvo {
struct Engine;
}

namespace kelvo::win32 {

class Win32Platform;

// Registers a factory for every form with the platform.
void RegisterWin32Forms(Win32Platform& platform, Engine& engine);

}  // namespace kelvo::win32
