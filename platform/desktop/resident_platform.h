// The platform of the resident program, with no toolkit: one poll() loop
// on one thread; the kernel's power-supply folder read on that thread with
// a watchdog; the icons as StatusNotifierItems or XEmbed icons over xcb;
// EWMH over xcb for the foreground; PulseAudio for sound; an INI file for
// the settings. The hidden main form frmKelvo lives here; every other
// window is the UI process's (ResidentWindows).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/icon_art.h"
#include "platform/desktop/resident_tray.h"
#include "platform/desktop/resident_windows.h"
#include "platform/desktop/sni_tray.h"
#include "platform/desktop/x_connection.h"
#include "platform/desktop/x_foreground.h"
#include "platform/ini_store.h"
#include "platform/linux/data_files.h"
#include "platform/linux/event_loop.h"
#include "platform/linux/power_reader.h"
#include "platform/linux/sound_player.h"
#include "platform/linux/sysfs_power.h"
#include "platform/platform.h"
#include "platform/settings_store.h"

namespace kelvo {

// The hidden main form's events, as the platform delivers them.
class MainFormEvents {
public:
    virtual ~MainFormEvents() = default;
    virtual void Load() = 0;
    virtual void QueryUnload(int reason) = 0;
    virtual void Unload() = 0;
    virtual void MouseMove(float xTwips) = 0;
    virtual void Click(MenuItem item) = 0;
    virtual std::pair<bool, bool> mnuKelvo_Click() const = 0;
};

struct ResidentOptions {
    std::string powerSupplyRoot = kPowerSupplyRoot;
    std::string settingsDirectory = IniStore::DefaultDirectory();
    DataSearch dataSearch = DataSearch::ForThisProcess();
    // What ends the program; the default leaves at once, running nothing
    // more. Tests put their own here.
    std::function<void()> endProgram;
};

class ResidentPlatform final : public Platform {
public:
    // `x` may be nullptr: no X display (Wayland), StatusNotifierItem only.
    ResidentPlatform(CodePage ansi, EventLoop& loop, XConnection* x, ResidentOptions options = {});
    ~ResidentPlatform() override;

    void SetMainForm(MainFormEvents* form) { mainForm_ = form; }
    // The UI process's side; nullptr: no window can be shown.
    void SetWindows(ResidentWindows* windows) { windows_ = windows; }
    ResidentWindows* Windows() const { return windows_; }

    EventLoop& Loop() { return loop_; }
    ResidentTray& Tray() { return *tray_; }
    const IconArt& Art() const { return art_; }
    XConnection* X() const { return x_; }

    // Where the menu opens for the latest press on an icon (press_anchor.h).
    MenuAnchor MenuAnchorForPress();
    // A menu the tray host draws (the exported one): it opens or closes,
    // and an item of it was chosen. While a message box is up the box
    // comes to the front and the item does nothing.
    void HostMenuOpensOrCloses();
    void HostMenuItem(MenuItem item);

    // From any thread: the sound playing now ends at once and no later one
    // plays (the program is being closed).
    void AbandonSounds() { sound_.Abandon(); }
    // Unloads a form for a reason other than the program's own unload.
    void UnloadFormFor(FormId form, int reason);

    // Platform
    void GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) override;
    float Timer() override;
    void Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) override;
    void PlaySoundA(std::string_view ansiName) override;
    void WinHelpA(HWND window, std::string_view helpFile, std::uint32_t command, std::uint32_t data) override;
    HWND GetForegroundWindow() override;
    void SetForegroundWindow(HWND window) override;
    void BringWindowToTop(HWND window) override;
    int MsgBox(std::string_view prompt, int style, std::string_view title) override;
    void LoadForm(FormId form) override;
    void ShowForm(FormId form, int modal) override;
    void HideForm(FormId form) override;
    void UnloadForm(FormId form) override;
    bool IsFormLoaded(FormId form) override;
    HWND FormHandle(FormId form) override;
    void EndProgram() override;
    ScreenMetrics Screen() override;
    const AppInfo& App() override { return app_; }
    std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view absent) override;
    void SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) override;
    void SaveSettingGroup(std::string_view app, std::string_view section, std::span<const IniEntry> entries) override;

private:
    void FollowPowerChanges();
    void TrayCallback(HWND window, std::uint32_t callbackMessage, std::uint32_t mouseMessage);
    bool NoWindows(const char* what);
    // The desktop less the bars, as the window manager sets it.
    std::optional<XRect> WorkArea();

    EventLoop& loop_;
    XConnection* x_;
    ResidentOptions options_;
    AppInfo app_;
    std::unique_ptr<SysfsPower> sysfs_;
    std::unique_ptr<PowerReader> power_;
    // The loop's watches on the reader's change descriptors.
    struct ChangeWatch {
        int fd = -1;
        EventLoop::Id id = 0;
        bool paused = false;
    };
    std::array<ChangeWatch, 2> powerChanges_{};
    SoundPlayer sound_;
    SettingsStore settings_;
    IconArt art_;
    std::unique_ptr<ResidentTray> tray_;
    std::unique_ptr<SniTray> sni_;
    std::unique_ptr<XForeground> foreground_;
    MainFormEvents* mainForm_ = nullptr;
    ResidentWindows* windows_ = nullptr;
    bool mainLoaded_ = false;
    xcb_window_t mainWindow_ = 0;  // frmKelvo's handle on X11: never mapped
    ScreenMetrics screen_{};
    bool screenKnown_ = false;
    bool saidNoWindows_ = false;
    xcb_atom_t workAreaAtom_ = 0;
};

}  // namespace kelvo
