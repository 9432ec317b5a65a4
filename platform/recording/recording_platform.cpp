/*
 * Takes the place of a desktop: requests that act on it become entries in calls, some with fuller
 * detail in a list of their own, and questions are answered from values set beforehand. Power
 * readings and setting reads leave no entry in calls. Failures switched on by a test go through
 * the inherited error mode after the attempt is recorded, so a failed sound or load still shows.
 * Settings live in a map until an INI store is set, which then takes over both reads and saves.
 */
#include "platform/recording/recording_platform.h"

#include <cctype>

namespace kelvo {

RecordingPlatform::RecordingPlatform(CodePage ansi) : Platform(ansi) {
    // Each record type gets room for a busy tick up front, so recording
    // does not allocate on every tick of a long replay.
    notifies.reserve(8);
    sounds.reserve(8);
    formsLoaded.reserve(8);
}

void RecordingPlatform::SetPower(std::uint8_t acLineStatus, std::uint8_t batteryLifePercent) {
    power_.ACLineStatus = acLineStatus;
    power_.BatteryLifePercent = batteryLifePercent;
}

// Queued answers, powerReads, ended, foreground and the settings are kept too, so a test that
// counts power reads must compare with the earlier count.
void RecordingPlatform::ClearRecords() {
    notifies.clear();
    sounds.clear();
    formsLoaded.clear();
    messageBoxes.clear();
    helps.clear();
    calls.clear();
}

void RecordingPlatform::GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) {
    ++powerReads;
    status = power_;
}

void RecordingPlatform::Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) {
    notifies.push_back({message, data});
    calls.emplace_back("notify");
}

void RecordingPlatform::PlaySoundA(std::string_view ansiName) {
    sounds.emplace_back(ansiName);
    calls.emplace_back("sound " + std::string(ansiName));
    if (failSounds != 0) errors.Raise(failSounds);
}

void RecordingPlatform::WinHelpA(HWND window, std::string_view helpFile, std::uint32_t command, std::uint32_t data) {
    helps.push_back({window, std::string(helpFile), command, data});
    calls.emplace_back("help");
}

void RecordingPlatform::SetForegroundWindow(HWND window) {
    calls.emplace_back("foreground " + std::to_string(window));
    foreground = window;
}

void RecordingPlatform::BringWindowToTop(HWND window) { calls.emplace_back("top " + std::to_string(window)); }

int RecordingPlatform::MsgBox(std::string_view prompt, int style, std::string_view title) {
    // Runs before an answer is taken, so the hook can still queue the one for this box. Calls made
    // inside it come before "msgbox" in calls.
    if (duringMessageBox) duringMessageBox(std::string(prompt), style);
    int answer = IDOK;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    messageBoxes.push_back({std::string(prompt), style, std::string(title), answer});
    calls.emplace_back("msgbox");
    return answer;
}

void RecordingPlatform::LoadForm(FormId form) {
    formsLoaded.push_back(form);
    calls.emplace_back(std::string("load ") + FormName(form));
    // The main form is exempt. For the others the early return leaves loaded_ as it was, so a
    // first load that fails still reads as not loaded.
    if (failFormLoads && form != FormId::frmKelvo) {
        errors.Raise(err::kOutOfMemory);
        return;
    }
    loaded_[Index(form)] = true;
}

void RecordingPlatform::ShowForm(FormId form, int modal) {
    calls.emplace_back(std::string("show ") + FormName(form) + (modal != 0 ? " modal" : ""));
    // Showing loads a form that is not loaded yet, so it can fail in the same way; a form loaded
    // before failFormLoads was set still shows. This implicit load is not added to formsLoaded.
    if (failFormLoads && form != FormId::frmKelvo && !loaded_[Index(form)]) {
        errors.Raise(err::kOutOfMemory);
        return;
    }
    loaded_[Index(form)] = true;
}

void RecordingPlatform::HideForm(FormId form) { calls.emplace_back(std::string("hide ") + FormName(form)); }

void RecordingPlatform::UnloadForm(FormId form) {
    calls.emplace_back(std::string("unload ") + FormName(form));
    loaded_[Index(form)] = false;
}

void RecordingPlatform::EndProgram() {
    calls.emplace_back("end");
    ended = true;
}

// Lower case makes names differing only in ASCII case share one entry. The separator after each
// part keeps "ab" + "c" apart from "a" + "bc".
std::string RecordingPlatform::SettingKey(std::string_view app, std::string_view section, std::string_view key) {
    std::string k;
    for (std::string_view part : {app, section, key}) {
        for (char c : part)
            k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        k += '\x1f';
    }
    return k;
}

std::string RecordingPlatform::GetSetting(std::string_view app, std::string_view section, std::string_view key,
                                          std::string_view absent) {
    if (ini_) return ini_->Get(app, section, key, absent);
    const auto it = memorySettings_.find(SettingKey(app, section, key));
    return it != memorySettings_.end() ? it->second : std::string(absent);
}

void RecordingPlatform::SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                                    std::string_view value) {
    calls.emplace_back("save " + std::string(key) + "=" + std::string(value));
    if (ini_) {
        ini_->Save(app, section, key, value);
        return;
    }
    memorySettings_[SettingKey(app, section, key)] = std::string(value);
}

void RecordingPlatform::SaveSettingGroup(std::string_view app, std::string_view section,
                                         std::span<const IniEntry> entries) {
    if (!ini_) {
        Platform::SaveSettingGroup(app, section, entries);
        return;
    }
    // Each entry is logged as a save of its own, though the store gets the whole group in one
    // call.
    for (const IniEntry& e : entries)
        calls.emplace_back("save " + std::string(e.key) + "=" + std::string(e.value));
    ini_->Save(app, section, entries);
}

}  // namespace kelvo
