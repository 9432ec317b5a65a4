#include "platform/win32/message_box.h"

#include <string_view>
#include <vector>

namespace kelvo::win32 {

namespace {

::HWND openBox = nullptr;
::HHOOK boxHook = nullptr;

// The box's window, taken as it is activated the first time.
LRESULT CALLBACK CatchBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && openBox == nullptr) {
        wchar_t name[16]{};
        const auto window = reinterpret_cast<::HWND>(wParam);
        if (::GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770") openBox = window;
    }
    return ::CallNextHookEx(boxHook, code, wParam, lParam);
}

struct Disabled {
    ::HWND owner;
    std::vector<::HWND> windows;
};

BOOL CALLBACK DisableOne(::HWND window, LPARAM data) {
    auto& d = *reinterpret_cast<Disabled*>(data);
    // The owner is MessageBox's own to disable and enable again, so that it
    // is enabled by the time the box closes and gets the activation back.
    if (window != d.owner && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
        ::EnableWindow(window, FALSE);
        d.windows.push_back(window);
    }
    return TRUE;
}

}  // namespace

int ShowOwnedMessageBox(::HWND owner, const std::function<int(::HWND owner, UINT flags)>& show) {
    Disabled disabled{owner, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&disabled));
    const ::HWND outerBox = openBox;
    openBox = nullptr;
    const ::HHOOK outerHook = boxHook;
    boxHook = ::SetWindowsHookExW(WH_CBT, CatchBox, nullptr, ::GetCurrentThreadId());
    const int answer = show(owner, MB_APPLMODAL | MB_SETFOREGROUND);
    if (boxHook != nullptr) ::UnhookWindowsHookEx(boxHook);
    boxHook = outerHook;
    openBox = outerBox;
    for (::HWND window : disabled.windows)
        if (::IsWindow(window)) ::EnableWindow(window, TRUE);
    // Back to the owner and the control that had the focus there.
    if (owner != nullptr && ::IsWindowVisible(owner)) {
        ::SetForegroundWindow(owner);
        ::SetActiveWindow(owner);
    }
    return answer;
}

::HWND OpenMessageBox() { return openBox != nullptr && ::IsWindow(openBox) ? openBox : nullptr; }

}  // namespace kelvo::win32
