// The settings store as the platform calls GetSetting, SaveSetting and
// SaveSettingGroup give it, over the INI files of one folder: an absent or
// unreadable key reads as the caller's absent value, and a save that cannot
// be written raises err::kPermissionDenied and is told where the platform
// tells such things. Every platform answers those calls with this one.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error_mode.h"
#include "platform/ini_store.h"

namespace kelvo {

class SettingsStore {
public:
    // Gets "kelvo: the settings could not be saved to PATH"; nullptr tells nobody.
    using TellFailure = void (*)(const std::string& message);
    // A line on standard error, for programs that have one.
    static void TellStandardError(const std::string& message);

    SettingsStore(std::string directory, ErrorMode& errors, TellFailure tell = nullptr)
        : ini_(std::move(directory)), errors_(errors), tell_(tell) {
        // A file refused as too big is told the same way, unless the
        // platform has a better place for it (TellRefusalBy).
        if (tell != nullptr) ini_.onRefused = [tell](const std::string& message) { tell("kelvo: " + message); };
    }
    // Where the user is told once that the settings file is too big to use.
    void TellRefusalBy(std::function<void(const std::string&)> tell) { ini_.onRefused = std::move(tell); }

    std::string Get(std::string_view app, std::string_view section, std::string_view key,
                    std::string_view absent) const;
    void Save(std::string_view app, std::string_view section, std::string_view key, std::string_view value);
    void Save(std::string_view app, std::string_view section, std::span<const IniEntry> entries);

    const IniStore& Ini() const { return ini_; }

private:
    void Failed(std::string_view app);

    IniStore ini_;
    ErrorMode& errors_;
    TellFailure tell_;
};

}  // namespace kelvo
