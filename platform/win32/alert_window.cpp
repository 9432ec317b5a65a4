#include "platform/win32/alert_window.h"

#include <stdexcept>

#include "platform/win32/win32_text.h"

namespace kelvo::win32 {

namespace {

constexpr UINT_PTR kTimeupId = 1;

const Warning& WarningFor(FormId form) {
    const Warning* warning = WarningOf(form);
    if (warning == nullptr) throw std::invalid_argument(std::string("not an alert window: ") + FormName(form));
    return *warning;
}

// The largest font up to 9 points in which the whole text fits the button.
HFONT ButtonFont(const ScreenMetrics& screen, ::HWND button, std::string_view text) {
    RECT r{};
    ::GetClientRect(button, &r);
    const std::wstring wide = Wide(text);
    HDC dc = ::GetDC(button);
    HFONT font = nullptr;
    for (int points = 9; points >= 5; --points) {
        if (font != nullptr) ::DeleteObject(font);
        font = CreateFormFont(screen, points);
        HGDIOBJ old = ::SelectObject(dc, font);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
        ::SelectObject(dc, old);
        if (extent.cx <= r.right - 6) break;
    }
    ::ReleaseDC(button, dc);
    return font;
}

}  // namespace

AlertWindow::AlertWindow(Win32Platform& platform, FormId form, ::HWND owner)
    // A fixed dialog frame: title and close box, nothing to minimise or
    // maximise; owned by the main form, so no task-bar button.
    : Win32Form(WarningFor(form).title, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, kAlertClientWidth,
                kAlertClientHeight, owner, platform.CachedScreen()),
      platform_(platform),
      warning_(WarningFor(form)) {
    // cmdOK is the default button: Enter presses it. Esc (IDCANCEL) does nothing.
    ::HWND cmdOK = AddControl(L"BUTTON", warning_.buttonText, WS_TABSTOP | BS_DEFPUSHBUTTON, kAlertButton, IDOK);
    buttonFont_ = ButtonFont(Screen(), cmdOK, warning_.buttonText);
    ::SendMessageW(cmdOK, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), FALSE);
}

AlertWindow::~AlertWindow() {
    ::KillTimer(Window(), kTimeupId);
    if (buttonFont_ != nullptr) ::DeleteObject(buttonFont_);
}

void AlertWindow::Load() {
    // Taken before the window shows: the one that was active before the alert.
    PrevWindow_ = platform_.GetForegroundWindow();
    const TwipsPoint at = AlertPlacement(warning_.form, platform_.Screen(), OuterWidthTwips(), OuterHeightTwips());
    MoveTo(at.left, at.top);
    platform_.ShowForm(warning_.form, 0);
    ::SetFocus(::GetDlgItem(Window(), IDOK));
    ::SetTimer(Window(), kTimeupId, static_cast<UINT>(warning_.raiseIntervalMs), nullptr);
}

void AlertWindow::Unload() {
    ::KillTimer(Window(), kTimeupId);
    platform_.SetForegroundWindow(PrevWindow_);
}

void AlertWindow::Command(int id, int notification) {
    if (id == IDOK && notification == BN_CLICKED) platform_.UnloadForm(warning_.form);
}

void AlertWindow::Timer(UINT_PTR id) {
    if (id != kTimeupId) return;
    const kelvo::HWND self = platform_.FormHandle(warning_.form);
    platform_.SetForegroundWindow(self);
    platform_.BringWindowToTop(self);
}

}  // namespace kelvo::win32
