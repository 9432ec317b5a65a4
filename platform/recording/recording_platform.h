// A platform that runs nothing on a desktop: power readings and clock values
// are fed in tick by tick, and every call is recorded in order. Files are
// real. The tests and kelvo-replay run the engine on it.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/settings_store.h"

namespace kelvo {

struct RecordedNotify {
    std::uint32_t message;  // NIM_ADD, NIM_MODIFY, NIM_DELETE
    NOTIFYICONDATA data;    // the record as passed, tip still in ANSI
};

struct RecordedMessageBox {
    std::string prompt;
    int style;
    std::string title;
    int answer;
};

struct RecordedHelp {
    HWND window;
    std::string file;
    std::uint32_t command;
    std::uint32_t data;
};

class RecordingPlatform : public Platform {
public:
    explicit RecordingPlatform(CodePage ansi = CodePage::Utf8);

    // The inputs of the next tick.
    void SetPower(std::uint8_t acLineStatus, std::uint8_t batteryLifePercent);
    void SetClock(float seconds) { clock_ = seconds; }

    // Answers for the next message boxes, in order; 1 (OK) when none is left.
    void QueueAnswer(int button) { answers_.push_back(button); }
    // Runs inside every message box, before it is answered: a test sees the
    // world as the user would while the box is up.
    std::function<void(const std::string& prompt, int style)> duringMessageBox;

    // Settings: in memory unless backed by an INI folder.
    void UseIniStore(std::string directory) { ini_.emplace(std::move(directory), errors); }
    std::map<std::string, std::string>& MemorySettings() { return memorySettings_; }

    // Forgets the recorded calls (the state of forms and inputs stays).
    void ClearRecords();

    // Set true to make every form load but the main form's fail, as a
    // window that cannot be made does (err::kOutOfMemory).
    bool failFormLoads = false;
    // Set to err::kFileNotFound or err::kDeviceIO to make every sound fail
    // as the desktop's can.
    int failSounds = 0;
    HWND foreground = 0;
    ScreenMetrics screen{9600, 7200, 15, 15};
    AppInfo app{"kelvo", "Kelvo", "KELVO.HLP", 1, 0, 0, "Copyright (C) Kelvo developers"};

    std::vector<RecordedNotify> notifies;
    std::vector<std::string> sounds;  // ANSI names, as passed
    std::vector<FormId> formsLoaded;  // every load request, open or not
    std::vector<RecordedMessageBox> messageBoxes;
    std::vector<RecordedHelp> helps;
    // Every call, in order, for tests that care about interleaving:
    // "notify", "sound 30MIN.WAV", "load frm30min", "msgbox", ...
    std::vector<std::string> calls;
    int powerReads = 0;
    bool ended = false;

    // Platform
    void GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) override;
    float Timer() override { return clock_; }
    void Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) override;
    void PlaySoundA(std::string_view ansiName) override;
    void WinHelpA(HWND window, std::string_view helpFile, std::uint32_t command, std::uint32_t data) override;
    HWND GetForegroundWindow() override { return foreground; }
    void SetForegroundWindow(HWND window) override;
    void BringWindowToTop(HWND window) override;
    int MsgBox(std::string_view prompt, int style, std::string_view title) override;
    void LoadForm(FormId form) override;
    void ShowForm(FormId form, int modal) override;
    void HideForm(FormId form) override;
    void UnloadForm(FormId form) override;
    bool IsFormLoaded(FormId form) override { return loaded_[Index(form)]; }
    HWND FormHandle(FormId form) override { return 0x100 + static_cast<HWND>(Index(form)); }
    void EndProgram() override;
    ScreenMetrics Screen() override { return screen; }
    const AppInfo& App() override { return app; }
    std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view absent) override;
    void SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) override;
    void SaveSettingGroup(std::string_view app, std::string_view section, std::span<const IniEntry> entries) override;

private:
    static std::size_t Index(FormId form) { return static_cast<std::size_t>(form); }
    static std::string SettingKey(std::string_view app, std::string_view section, std::string_view key);

    SYSTEM_POWER_STATUS power_{};
    float clock_ = 0;
    std::deque<int> answers_;
    std::array<bool, kFormCount> loaded_{};
    std::optional<SettingsStore> ini_;
    std::map<std::string, std::string> memorySettings_;
};

}  // namespace kelvo
