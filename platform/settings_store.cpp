/*
 * Passes settings to and from the INI files, turning a failed write into a raised error and, where
 * a teller was given, a message.
 */
#include "platform/settings_store.h"

#include <cstdio>

namespace kelvo {

std::string SettingsStore::Get(std::string_view app, std::string_view section, std::string_view key,
                               std::string_view absent) const {
    // Only a missing result gives way to absent; an empty string from Read is returned as it is.
    return ini_.Read(app, section, key).value_or(std::string(absent));
}

void SettingsStore::Save(std::string_view app, std::string_view section, std::string_view key, std::string_view value) {
    if (!ini_.Write(app, section, key, value)) Failed(app);
}

void SettingsStore::Save(std::string_view app, std::string_view section, std::span<const IniEntry> entries) {
    if (!ini_.Write(app, section, entries)) Failed(app);
}

void SettingsStore::TellStandardError(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

void SettingsStore::Failed(std::string_view app) {
    errors_.Raise(err::kPermissionDenied);
    if (tell_ != nullptr) tell_("kelvo: the settings could not be saved to " + ini_.PathFor(app));
}

}  // namespace kelvo
