// The platform people run: Qt Widgets for forms, tray icons, message boxes
// and help; the kernel's power-supply folder for the power status;
// PulseAudio for sound; EWMH for the foreground on X11; an INI file for
// the settings.
//
// Forms are hosted by a registry: each FormId gets a factory that builds
// its DesktopForm when the form is loaded. A form without a factory cannot
// be loaded; the request is reported on stderr once and changes nothing.
#pragma once

#include <QIcon>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop/data_files.h"
#include "platform/ini_store.h"
#include "platform/platform.h"
#include "tray/main_form_logic.h"
#include "platform/desktop/sound_player.h"
#include "platform/desktop/sysfs_power.h"

class QWidget;

namespace kelvo {

class HelpWindow;
class TrayArea;
class TrayPictures;
class X11Foreground;

// Query-unload reasons besides the session ending.
constexpr int kUnloadReasonFormControlMenu = 0;  // closed from its window
constexpr int kUnloadReasonFormCode = 1;         // unloaded by the program
constexpr int kUnloadReasonTaskManager = 3;      // closed from outside (a signal)

// One form on the desktop: its window and its events. The platform runs
// Load once when the form is loaded, QueryUnload and Unload when it is
// unloaded, and MouseMove when a tray icon that names the form's window
// reports mouse activity.
class DesktopForm {
public:
    virtual ~DesktopForm() = default;
    virtual QWidget& Window() = 0;
    virtual void Load() {}
    virtual void QueryUnload(int /*reason*/) {}
    virtual void Unload() {}
    // x and y in twips; the tray callback puts the mouse message number,
    // in pixels, into x.
    virtual void MouseMove(int /*button*/, int /*shift*/, float /*x*/, float /*y*/) {}
};

using FormFactory = std::function<std::unique_ptr<DesktopForm>()>;

struct DesktopOptions {
    std::string powerSupplyRoot = kPowerSupplyRoot;
    std::string settingsDirectory = IniStore::DefaultDirectory();
    DataSearch dataSearch = DataSearch::ForThisProcess();
    // What ends the program; the default leaves at once, running nothing
    // more. Tests put their own here.
    std::function<void()> endProgram;
};

class DesktopPlatform final : public Platform {
public:
    explicit DesktopPlatform(CodePage ansi, DesktopOptions options = {});
    ~DesktopPlatform() override;

    void RegisterForm(FormId form, FormFactory factory);
    // The loaded form, or nullptr.
    DesktopForm* Form(FormId form) const;

    // When set, message boxes are answered by this instead of being shown
    // (tests: a real modal box would wait for a person).
    std::function<int(std::string_view prompt, int style, std::string_view title)> answerMessageBox;

    // The desktop session is ending: every loaded form hears QueryUnload
    // with reason 2. Hooked to the session manager by the program.
    void SessionEnding();
    // Unloads a form for a reason other than the program's own unload
    // (a task manager closing the program, the window's close box).
    void UnloadFormFor(FormId form, int reason) { UnloadWithReason(form, reason); }

    TrayArea& Tray() { return *tray_; }
    const TrayPictures& Pictures() const { return *pictures_; }
    HelpWindow& Help() { return *help_; }
    const QIcon& ApplicationIcon() const;

    // Platform
    void GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) override;
    float Timer() override;
    void Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) override;
    void PlaySoundA(std::string_view ansiName) override;
    void WinHelpA(HWND window, std::string_view helpFile, std::uint32_t command,
                  std::uint32_t data) override;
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

private:
    struct Slot {
        FormFactory factory;
        std::unique_ptr<DesktopForm> form;
        bool reportedMissing = false;
    };
    static std::size_t Index(FormId form) { return static_cast<std::size_t>(form); }
    void UnloadWithReason(FormId form, int reason);
    DesktopForm* FormOfWindow(HWND window) const;
    HWND HandleOf(std::size_t index) const;
    void TrayCallback(HWND window, std::uint32_t callbackMessage, std::uint32_t mouseMessage);

    DesktopOptions options_;
    AppInfo app_;
    SysfsPower power_;
    SoundPlayer sound_;
    IniStore ini_;
    std::unique_ptr<TrayPictures> pictures_;
    std::unique_ptr<TrayArea> tray_;
    std::unique_ptr<HelpWindow> help_;
    std::unique_ptr<X11Foreground> x11_;
    std::array<Slot, kFormCount> forms_;
    // Forms unloaded from within their own events, deleted once those return.
    std::vector<std::unique_ptr<DesktopForm>> unloaded_;
};


// The executable's base name, without folder or extension ("kelvo").
std::string ExecutableBaseName();

}  // namespace kelvo
