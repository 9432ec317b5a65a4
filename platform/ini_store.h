// The per-user settings store as an INI file per application
// (<dir>/<app>.ini, section [NAME], lines KEY=VALUE). Lines it does not
// understand are kept as they are when it saves, and a save replaces the
// file atomically, so a hand-edited file loses nothing. A save writes
// through a link to the file it leads to and keeps that file's owner and
// mode.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvo {

struct IniEntry {
    std::string_view key;
    std::string_view value;
};

class IniStore {
public:
    // Files larger than this are not read as settings (the store answers
    // with the absent-key values) and are never overwritten. Lines may be
    // of any length within it.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{16} << 20;

    // Told once, in words for the user, when a file is refused as too big.
    std::function<void(const std::string&)> onRefused;

    explicit IniStore(std::string directory) : directory_(std::move(directory)) {}

    const std::string& Directory() const { return directory_; }
    std::string PathFor(std::string_view app) const;

    // The value of the first `key` in `[section]`, keys and sections
    // compared without regard to ASCII case; nullopt when absent or when the
    // file cannot be read.
    std::optional<std::string> Read(std::string_view app, std::string_view section, std::string_view key) const;
    // Sets the value, adding the section or key when missing. Returns false
    // (and leaves the file as it was) when it cannot be written.
    bool Write(std::string_view app, std::string_view section, std::string_view key, std::string_view value) const;
    // Sets several keys of one section in one rewrite of the file: it holds
    // either all of the new values or none of them.
    bool Write(std::string_view app, std::string_view section, std::span<const IniEntry> entries) const;

    // The default folder: $XDG_CONFIG_HOME, else ~/.config.
    static std::string DefaultDirectory();

private:
    void TellTooBig(const std::string& path) const;

    std::string directory_;
    mutable bool toldTooBig_ = false;
};

// Exposed for tests and fuzzing: look a key up in INI text.
std::optional<std::string> IniLookup(std::string_view text, std::string_view section, std::string_view key);
// INI text with the key set. Lines it adds end as the text's first line
// does; text without a line end gets `newFileLineEnd`.
std::string IniUpdate(std::string_view text, std::string_view section, std::string_view key, std::string_view value,
                      std::string_view newFileLineEnd = "\n");

}  // namespace kelvo
