// frmKelvo on Win32: the hidden main window. It owns the one-second timer,
// receives the time icon's callback (message 512 with the mouse message in
// the low word of lParam, handed on as the X coordinate in twips) and pops
// up mnuKelvo.
#include "platform/win32/frm_kelvo.h"

#include <cmath>

#include "core/monitor.h"
#include "log/log_commands.h"
#include "platform/win32/win32_text.h"
#include "tray/tray_icons.h"

namespace kelvo::win32 {

namespace {

constexpr UINT_PTR kTimeupId = 1;
constexpr int kFirstMenuId = 100;

int MenuId(MenuItem item) { return kFirstMenuId + static_cast<int>(item); }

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
    if (MainFormMouseMove(engine_, xTwips, tip_)) OpenMenu();
}

void FrmKelvo::OpenMenu() {
    const ScreenMetrics screen = platform_.Screen();
    // Far beyond the right edge of the screen: shown, but never seen.
    MoveLeftTo(screen.widthTwips * screen.twipsPerPixelX);
    platform_.ShowForm(FormId::frmKelvo, 0);
    mnuKelvo_Click();
    POINT at{};
    ::GetCursorPos(&at);
    // The window must be in front for the menu to close when the user
    // clicks elsewhere; WM_NULL afterwards lets the next click open it again.
    ::SetForegroundWindow(Window());
    const int chosen = ::TrackPopupMenu(mnuKelvo_, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, Window(), nullptr);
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
