// The platform on Windows itself: GetSystemPowerStatus, Shell_NotifyIconA,
// PlaySoundA, MessageBoxA and the foreground calls as they are; forms as
// windows of the program's own class; the settings in an INI file under
// %APPDATA%\Kelvo; help in a window of the program's own.
//
// Forms are hosted by a registry, as on the desktop: each FormId gets a
// factory that builds its Win32Form when the form is loaded.
//
// Error numbers as platform.h states them: PlaySoundA raises 53 for a
// missing file (the chime plays) and 57 when no output took the sound or
// the guard gave up on it; a form whose window cannot be made raises 7; a
// settings save that cannot be written raises 70.
#pragma once

// The engine's names first: windows.h turns some of them into macros.
#include "platform/ini_store.h"
#include "platform/platform.h"
#include "platform/settings_store.h"

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/help_viewer.h"
#include "platform/win32/icon_cache.h"
#include "platform/win32/sound.h"
#include "platform/win32/win32_form.h"

namespace kelvo::win32 {

using FormFactory = std::function<std::unique_ptr<Win32Form>()>;

// The handle the engine keeps for a window: Windows guarantees that window
// handles fit in 32 bits, so the conversion loses nothing.
kelvo::HWND ToEngine(::HWND window);
::HWND FromEngine(kelvo::HWND window);

class Win32Platform final : public Platform {
public:
    explicit Win32Platform(CodePage ansi);
    ~Win32Platform() override;

    void RegisterForm(FormId form, FormFactory factory);
    Win32Form* Form(FormId form) const;

    // The session is ending: the main form hears QueryUnload with reason 2.
    void SessionEnding();
    void UnloadFormFor(FormId form, int reason);

    // The message loop, with dialog keys for the forms that want them.
    int Run();

    const IconCache& Icons() const { return icons_; }
    const ScreenMetrics& CachedScreen() const { return screen_; }
    std::string DataFile(std::string_view name) const;

    // Platform
    void GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) override;
    float Timer() override;
    void Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) override;
    void PlaySoundA(std::string_view ansiName) override;
    void WinHelpA(kelvo::HWND window, std::string_view helpFile, std::uint32_t command, std::uint32_t data) override;
    kelvo::HWND GetForegroundWindow() override;
    void SetForegroundWindow(kelvo::HWND window) override;
    void BringWindowToTop(kelvo::HWND window) override;
    int MsgBox(std::string_view prompt, int style, std::string_view title) override;
    void LoadForm(FormId form) override;
    void ShowForm(FormId form, int modal) override;
    void HideForm(FormId form) override;
    void UnloadForm(FormId form) override;
    bool IsFormLoaded(FormId form) override;
    kelvo::HWND FormHandle(FormId form) override;
    void EndProgram() override;
    ScreenMetrics Screen() override { return screen_; }
    const AppInfo& App() override { return app_; }
    std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view absent) override;
    void SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) override;
    void SaveSettingGroup(std::string_view app, std::string_view section, std::span<const IniEntry> entries) override;

private:
    struct Slot {
        FormFactory factory;
        std::unique_ptr<Win32Form> form;
    };
    static std::size_t Index(FormId form) { return static_cast<std::size_t>(form); }
    // The system's ANSI calls read the engine's bytes as they are only when
    // both mean the same code page; otherwise the wide calls are used.
    bool AnsiMatches() const { return ansiMatches_; }
    ::HWND MessageBoxOwner() const;
    void SendNotify(std::uint32_t message, const NOTIFYICONDATA& data);

    // The icons shown now, by uID: added again when the task bar comes back
    // (Explorer restarted), which forgets every icon it had.
    std::map<std::uint32_t, NOTIFYICONDATA> shownIcons_;
    UINT taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");

    AppInfo app_;
    ScreenMetrics screen_;
    std::string exeDirectory_;
    bool ansiMatches_ = true;
    SettingsStore settings_;
    IconCache icons_;
    SoundPlayer sound_;
    HelpViewer help_;
    std::array<Slot, kFormCount> forms_;
    // Forms unloaded from within their own events, deleted once those return.
    std::vector<std::unique_ptr<Win32Form>> unloaded_;
};

}  // namespace kelvo::win32
