// frmKelvo on Win32: the hidden main window. It owns the one-second timer,
// receives the time icon's callback (message 512 with the mouse message in
// the low word of lParam, handed on as the X coordinate in twips) and pops
// up mnuKelvo.
#include "platform/win32/frm_kelvo.h"

#include <cmath>
#include <cstdlib>

#include "core/monitor.h"
#include "log/log_commands.h"
#include "platform/win32/message_box.h"
#include "platform/win32/win32_text.h"
#include "tray/tray_icons.h"

namespace kelvo::win32 {

namespace {

constexpr UINT_PTR kTimeupId = 1;
constexpr int kFirstMenuId = 100;

int MenuId(MenuItem item) { return kFirstMenuId + static_cast<int>(item); }

// The menu opens the Windows way: from the pointer away from the task bar,
// its right edge at the pointer, so that no item lies under the pointer.
// The task bar's edge is where the work area is smaller than the monitor.
UINT MenuAlignment(POINT at) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(::MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info))
        return TPM_RIGHTALIGN | TPM_BOTTOMALIGN;
    const RECT& all = info.rcMonitor;
    const RECT& work = info.rcWork;
    if (work.top > all.top) return TPM_RIGHTALIGN | TPM_TOPALIGN;
    if (work.left > all.left) return TPM_LEFTALIGN | TPM_BOTTOMALIGN;
    return TPM_RIGHTALIGN | TPM_BOTTOMALIGN;
}

// The second press of a double click arrives while the menu opens: within
// the double-click time and rectangle of the press that opened it, it is
// the same click, and the menu's modal loop does not see it.
struct OpeningPress {
    POINT at{};
    DWORD time = 0;
};
OpeningPress openingPress;
::HHOOK menuHook = nullptr;

bool PartOfTheOpeningClick(const MSG& m) {
    if (m.message != WM_LBUTTONDOWN && m.message != WM_LBUTTONUP && m.message != WM_LBUTTONDBLCLK &&
        m.message != WM_NCLBUTTONDOWN && m.message != WM_NCLBUTTONUP && m.message != WM_NCLBUTTONDBLCLK)
        return false;
    if (m.time - openingPress.time > ::GetDoubleClickTime()) return false;
    return std::abs(m.pt.x - openingPress.at.x) <= ::GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
           std::abs(m.pt.y - openingPress.at.y) <= ::GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

LRESULT CALLBACK MenuFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU && PartOfTheOpeningClick(*reinterpret_cast<const MSG*>(lParam))) return TRUE;
    return ::CallNextHookEx(menuHook, code, wParam, lParam);
}

}  // namespace

FrmKelvo::FrmKelvo(Engine& engine, Win32Platform& platform)
    : Win32Form(kFrmKelvoCaption, WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, kFrmKelvoWidthTwips, kFrmKelvoHeightTwips,
                nullptr, platform.CachedScreen()),
      engine_(engine),
      platform_(platform) {
    mnuKelvo_ = ::CreatePopupMenu();
    for (const MenuEntry& entry : kMenuEntries)
        ::AppendMenuW(mnuKelvo_, MF_STRING, static_cast<UINT_PTR>(MenuId(entry.item)), Wide(entry.caption).c_str());
}

FrmKelvo::~FrmKelvo() {
    ::KillTimer(Window(), kTimeupId);
    ::DestroyMenu(mnuKelvo_);
}

void FrmKelvo::Load() {
    const ScreenMetrics screen = platform_.Screen();
    MoveTo((screen.widthTwips - kFrmKelvoWidthTwips) / 2, (screen.heightTwips - kFrmKelvoHeightTwips) / 2);
    MainFormLoad(engine_);
    ::SetTimer(Window(), kTimeupId, 1000, nullptr);
}

void FrmKelvo::QueryUnload(int reason) { MainFormQueryUnload(engine_, reason); }

void FrmKelvo::Unload() { MainFormUnload(engine_); }

void FrmKelvo::Timer(UINT_PTR id) {
    if (id == kTimeupId) Tick(engine_);
}

void FrmKelvo::MouseMove(float xTwips) {
    if (!MainFormMouseMove(engine_, xTwips, tip_)) return;
    // A message box is modal to the whole program: a press on the icon
    // brings it to the front rather than opening the menu over it.
    if (::HWND box = OpenMessageBox()) {
        ::SetForegroundWindow(box);
        ::BringWindowToTop(box);
        return;
    }
    OpenMenu();
}

void FrmKelvo::OpenMenu() {
    const ScreenMetrics screen = platform_.Screen();
    // Far beyond the right edge of the screen: shown, but never seen.
    MoveLeftTo(screen.widthTwips * screen.twipsPerPixelX);
    platform_.ShowForm(FormId::frmKelvo, 0);
    mnuKelvo_Click();
    POINT at{};
    ::GetCursorPos(&at);
    const DWORD pos = ::GetMessagePos();
    openingPress = {{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))},
                    static_cast<DWORD>(::GetMessageTime())};
    // The window must be in front for the menu to close when the user
    // clicks elsewhere; WM_NULL afterwards lets the next click open it again.
    ::SetForegroundWindow(Window());
    menuHook = ::SetWindowsHookExW(WH_MSGFILTER, MenuFilter, nullptr, ::GetCurrentThreadId());
    const int chosen =
        ::TrackPopupMenu(mnuKelvo_, TPM_RETURNCMD | TPM_NONOTIFY | MenuAlignment(at), at.x, at.y, 0, Window(), nullptr);
    if (menuHook != nullptr) ::UnhookWindowsHookEx(menuHook);
    menuHook = nullptr;
    ::PostMessageW(Window(), WM_NULL, 0, 0);
    if (chosen != 0) Click(static_cast<MenuItem>(chosen - kFirstMenuId));
    // Quit may have unloaded the form while the menu was open.
    if (platform_.Form(FormId::frmKelvo) == this) platform_.HideForm(FormId::frmKelvo);
}

void FrmKelvo::mnuKelvo_Click() {
    const bool logging = engine_.state.LogActive != kFalse;
    ::CheckMenuItem(mnuKelvo_, static_cast<UINT>(MenuId(MenuItem::mnuStart)), logging ? MF_CHECKED : MF_UNCHECKED);
    ::CheckMenuItem(mnuKelvo_, static_cast<UINT>(MenuId(MenuItem::mnuEnd)), logging ? MF_UNCHECKED : MF_CHECKED);
}

void FrmKelvo::Click(MenuItem item) {
    switch (item) {
        case MenuItem::mnuStart: LogStartCommand(engine_); break;
        case MenuItem::mnuEnd: LogEndCommand(engine_); break;
        case MenuItem::mnuConfig: platform_.ShowForm(FormId::frmConfig, 0); break;
        case MenuItem::mnuAbout: platform_.MsgBox(AboutPrompt(platform_.App()), kStyleInformation, kAboutTitle); break;
        case MenuItem::mnuHelp:
            platform_.WinHelpA(platform_.FormHandle(FormId::frmKelvo), platform_.App().helpFile, HELP_CONTENTS, 0);
            break;
        case MenuItem::mnuQuit:
            platform_.UnloadForm(FormId::frmKelvo);
            platform_.EndProgram();
            break;
    }
}

}  // namespace kelvo::win32
