#include "platform/ini_store.h"

#include "platform/ascii.h"
#include "platform/os_files.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelvo {

namespace {

// Blanks off both ends, and the CR of a CR LF line end.
std::string_view Trim(std::string_view s) { return TrimAscii(s, kBlanks, " \t\r"); }

// One line of INI text, classified.
struct IniLine {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string_view name;   // section name or key
    std::string_view value;  // entry value
};

IniLine Classify(std::string_view raw) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') return {};
    if (line.front() == '[') {
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos) return {};
        return {IniLine::Section, Trim(line.substr(1, close - 1)), {}};
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    return {IniLine::Entry, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Calls f(lineStart, lineEnd, IniLine) for each line; stops when f returns false.
template <typename F>
void ForEachLine(std::string_view text, F f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // A file saved by an editor that marks UTF-8 starts with a byte-order mark.
        if (pos == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (!f(pos, next, Classify(line))) return;
        pos = next;
    }
}

enum class ReadResult { Read, Failed, TooBig };

ReadResult ReadWholeFile(const std::string& path, std::string& out) {
    // Non-blocking, so that a pipe in the file's place cannot hold up the start.
    const int fd = os::OpenForRead(path);
    if (fd < 0) return ReadResult::Failed;
    const std::int64_t size = os::RegularFileSize(fd);
    if (size < 0) {
        os::CloseFile(fd);
        return ReadResult::Failed;
    }
    if (static_cast<std::uintmax_t>(size) > IniStore::kMaxFileBytes) {
        os::CloseFile(fd);
        return ReadResult::TooBig;
    }
    out.clear();
    out.reserve(static_cast<std::size_t>(size));
    char buf[8192];
    for (;;) {
        const long n = os::ReadSome(fd, buf, sizeof buf);
        if (n < 0) {
            os::CloseFile(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > IniStore::kMaxFileBytes) {  // grew while being read
            os::CloseFile(fd);
            return ReadResult::TooBig;
        }
    }
    os::CloseFile(fd);
    return ReadResult::Read;
}

bool MakeDirectories(const std::string& dir) {
    if (dir.empty()) return true;
    // Each folder on the way in turn; only the last one decides, since a
    // drive ("C:") or a network share's server name cannot be made.
    for (std::size_t pos = 1; pos < dir.size(); ++pos)
        if (os::IsPathSeparator(dir[pos]) && !os::IsPathSeparator(dir[pos - 1]))
            (void)os::MakeDirectory(dir.substr(0, pos));
    return os::MakeDirectory(dir);
}

}  // namespace

std::optional<std::string> IniLookup(std::string_view text, std::string_view section, std::string_view key) {
    std::optional<std::string> found;
    bool inSection = false;
    ForEachLine(text, [&](std::size_t, std::size_t, const IniLine& line) {
        if (line.kind == IniLine::Section) inSection = EqualsIgnoreAsciiCase(line.name, section);
        if (line.kind == IniLine::Entry && inSection && EqualsIgnoreAsciiCase(line.name, key)) {
            found = std::string(line.value);
            return false;  // the first of duplicate keys wins
        }
        return true;
    });
    return found;
}

std::string_view LineEndOf(std::string_view text, std::string_view newFileLineEnd) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return newFileLineEnd;
    return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::string IniUpdate(std::string_view text, std::string_view section, std::string_view key, std::string_view value,
                      std::string_view newFileLineEnd) {
    // New lines end as the file's lines do, so an editor that keeps CR LF
    // does not find a file of mixed ends.
    const std::string_view eol = LineEndOf(text, newFileLineEnd);
    const std::string entry = std::string(key) + "=" + std::string(value);
    std::size_t replaceBegin = std::string_view::npos, replaceEnd = 0;
    std::size_t sectionEnd = std::string_view::npos;  // where a new key goes
    bool inSection = false;
    ForEachLine(text, [&](std::size_t begin, std::size_t end, const IniLine& line) {
        if (line.kind == IniLine::Section) {
            if (inSection) return false;
            inSection = EqualsIgnoreAsciiCase(line.name, section);
            if (inSection) sectionEnd = end;
        } else if (inSection) {
            if (line.kind == IniLine::Entry && EqualsIgnoreAsciiCase(line.name, key)) {
                replaceBegin = begin;
                replaceEnd = end;
                return false;
            }
            if (line.kind == IniLine::Entry) sectionEnd = end;
        }
        return true;
    });
    std::string out(text);
    if (replaceBegin != std::string_view::npos) {
        // The line keeps its own end.
        const std::string_view old = text.substr(replaceBegin, replaceEnd - replaceBegin);
        std::string_view end;
        if (old.ends_with("\r\n"))
            end = "\r\n";
        else if (old.ends_with('\n'))
            end = "\n";
        out.replace(replaceBegin, replaceEnd - replaceBegin, entry + std::string(end));
        return out;
    }
    if (sectionEnd != std::string_view::npos) {
        std::string insert;
        if (sectionEnd > 0 && out[sectionEnd - 1] != '\n') insert += eol;
        insert += entry;
        insert += eol;
        out.insert(sectionEnd, insert);
        return out;
    }
    if (!out.empty() && out.back() != '\n') out += eol;
    out += '[';
    out.append(section);
    out += ']';
    out += eol;
    out += entry;
    out += eol;
    return out;
}

std::string IniStore::PathFor(std::string_view app) const {
    std::string path = directory_;
    if (!path.empty() && !os::IsPathSeparator(path.back())) path += '/';
    return path + std::string(app) + ".ini";
}

std::optional<std::string> IniStore::Read(std::string_view app, std::string_view section, std::string_view key) const {
    std::string text;
    const std::string path = PathFor(app);
    const ReadResult r = ReadWholeFile(path, text);
    if (r == ReadResult::TooBig) TellTooBig(path);
    if (r != ReadResult::Read) return std::nullopt;
    return IniLookup(text, section, key);
}

void IniStore::TellTooBig(const std::string& path) const {
    if (toldTooBig_ || !onRefused) return;
    toldTooBig_ = true;
    onRefused(path + " is larger than a settings file may be (" + std::to_string(kMaxFileBytes >> 20) +
              " MB): it is not read and not overwritten, and the default settings are used");
}

bool IniStore::Write(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) const {
    const IniEntry entry{key, value};
    return Write(app, section, std::span<const IniEntry>(&entry, 1));
}

bool IniStore::Write(std::string_view app, std::string_view section, std::span<const IniEntry> entries) const {
    // A link (into a dotfiles folder, say) is written through: the text
    // goes to the file it leads to, which stays where it is.
    const std::string path = os::FollowLinks(PathFor(app));
    if (path.empty()) return false;
    std::string text;
    if (os::KindOf(path) != os::PathKind::Missing) {
        // An existing file we cannot read whole (too big, not a file) is
        // left alone rather than replaced by one key.
        const ReadResult r = ReadWholeFile(path, text);
        if (r == ReadResult::TooBig) TellTooBig(path);
        if (r != ReadResult::Read) return false;
    } else if (!MakeDirectories(directory_)) {
        return false;
    }
    for (const IniEntry& e : entries)
        text = IniUpdate(text, section, e.key, e.value, os::NativeLineEnd());
    return os::ReplaceWholeFile(path, text);
}

std::string IniStore::DefaultDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config";
}

}  // namespace kelvo
