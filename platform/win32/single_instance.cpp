/*
 * Creates a mutex named after the executable, tells from the result whether that name was already
 * taken, and can show the user a message saying so.
 */
#include "platform/win32/single_instance.h"

#include <string>

#include "platform/win32/win32_text.h"

namespace kelvo::win32 {

SessionInstance::SessionInstance(std::string_view exeName) {
    // A backslash is the one character a kernel object's name cannot hold.
    std::wstring app = Wide(exeName);
    for (wchar_t& c : app)
        if (c == L'\\') c = L'_';
    const std::wstring name = L"Local\\Kelvo-" + app;
    mutex_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
    // An existing mutex still gives a valid handle, so the error code alone tells the cases apart.
    // Without a handle the answer is "not running".
    alreadyRunning_ = mutex_ != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
}

SessionInstance::~SessionInstance() {
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

void SayAlreadyRunning() {
    ::MessageBoxW(nullptr, Wide(kAlreadyRunning).c_str(), L"Kelvo", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
}

}  // namespace kelvo::win32
