// The Qt test platform: the Qt forms, message boxes and help in-process,
// for the tests that drive the dialogs as a person would (kelvo itself has
// no toolkit; its windows are in kelvo-ui). The kernel's power-supply
// folder for the power status; PulseAudio for sound; EWMH for the
// foreground on X11; an INI file for the settings; the tray icons kept as
// a host would show them, with no host (tray_area.h).
//
// Forms are hosted by a FormRegistry: each FormId gets a factory that
// builds its DesktopForm when the form is loaded. A form without a factory
// cannot be loaded: the error number says so (platform/platform.h) and the
// request is reported on stderr once.
#pragma once

#include <QIcon>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/form_actions.h"
#include "platform/ini_store.h"
#include "platform/linux/data_files.h"
#include "platform/linux/power_worker.h"
#include "platform/linux/sound_player.h"
#include "platform/linux/sysfs_power.h"
#include "platform/platform.h"
#include "platform/qt/desktop_form.h"
#include "platform/qt/form_registry.h"
#include "platform/settings_store.h"

namespace kelvo {

class HelpWindow;
class TrayArea;
class TrayPictures;
class X11Foreground;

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

    void RegisterForm(FormId form, FormFactory factory) { forms_.Register(form, std::move(factory)); }
    // The loaded form, or nullptr.
    DesktopForm* Form(FormId form) const { return forms_.Form(form); }
    // What the forms act through; kept as long as the platform.
    FormActions& KeepFormActions(std::unique_ptr<FormActions> actions) {
        formActions_ = std::move(actions);
        return *formActions_;
    }
    // The window an open alert window hands the foreground back to.
    HWND AlertPrevWindow(FormId form) const { return alerts_.PrevWindow(form); }

    // When set, message boxes are answered by this instead of being shown
    // (tests: a real modal box would wait for a person).
    std::function<int(std::string_view prompt, int style, std::string_view title)> answerMessageBox;

    // The desktop session is ending: every loaded form hears QueryUnload
    // with reason 2. Hooked to the session manager by the program.
    void SessionEnding();
    // Unloads a form for a reason other than the program's own unload
    // (a task manager closing the program, the window's close box).
    void UnloadFormFor(FormId form, int reason) { UnloadWithReason(form, reason); }

    // From any thread: the sound playing now ends at once and no later one
    // plays (the program is being closed).
    void AbandonSounds() { sound_.Abandon(); }

    TrayArea& Tray() { return *tray_; }
    const TrayPictures& Pictures() const { return *pictures_; }
    HelpWindow& Help() { return *help_; }
    const QIcon& ApplicationIcon() const;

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
    void UnloadWithReason(FormId form, int reason);
    DesktopForm* FormOfWindow(HWND window) const;
    HWND HandleOf(FormId form) const;
    void TrayCallback(HWND window, std::uint32_t callbackMessage, std::uint32_t mouseMessage);

    DesktopOptions options_;
    AppInfo app_;
    PowerWorker power_;
    SoundPlayer sound_;
    SettingsStore settings_;
    std::unique_ptr<TrayPictures> pictures_;
    std::unique_ptr<TrayArea> tray_;
    std::unique_ptr<HelpWindow> help_;
    std::unique_ptr<X11Foreground> x11_;
    FormRegistry forms_;
    AlertForegrounds alerts_;
    std::unique_ptr<FormActions> formActions_;
};

// The executable's base name, without folder or extension ("kelvo").
std::string ExecutableBaseName();

}  // namespace kelvo
