#include "platform/ini_store.h"

#include "platform/ascii.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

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

bool ReadWholeFile(const std::string& path, std::string& out) {
    // Non-blocking, so that a pipe in the file's place cannot hold up the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > IniStore::kMaxFileBytes) {
        ::close(fd);
        return false;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > IniStore::kMaxFileBytes) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool MakeDirectories(const std::string& dir) {
    if (dir.empty()) return true;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}


std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with links in its last part followed to the file they lead to
// (which need not exist yet); nullopt for a loop of links.
std::optional<std::string> FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return std::nullopt;
        std::string next(target, static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    return std::nullopt;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces `path` with `text` in one rename, so that a reader, or a crash,
// finds either the old file or the new one whole. The new file gets the old
// one's owner and mode (new files: 0600, the user's alone), and it is on
// disk before it takes the old one's place, the folder entry after.
bool ReplaceFile(const std::string& path, std::string_view text, const struct stat* old) {
    std::string temp = path + ".tmpXXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    if (old != nullptr) {
        // Only root may give a file away; the group may still be kept.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace

std::optional<std::string> IniLookup(std::string_view text, std::string_view section,
                                     std::string_view key) {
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

std::string IniUpdate(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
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
        const bool hadNewline = replaceEnd > replaceBegin && text[replaceEnd - 1] == '\n';
        out.replace(replaceBegin, replaceEnd - replaceBegin, entry + (hadNewline ? "\n" : ""));
        return out;
    }
    if (sectionEnd != std::string_view::npos) {
        std::string insert;
        if (sectionEnd > 0 && out[sectionEnd - 1] != '\n') insert += '\n';
        insert += entry;
        insert += '\n';
        out.insert(sectionEnd, insert);
        return out;
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += '[';
    out.append(section);
    out += "]\n";
    out += entry;
    out += '\n';
    return out;
}

std::string IniStore::PathFor(std::string_view app) const {
    std::string path = directory_;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(app) + ".ini";
}

std::optional<std::string> IniStore::Read(std::string_view app, std::string_view section,
                                          std::string_view key) const {
    std::string text;
    if (!ReadWholeFile(PathFor(app), text)) return std::nullopt;
    return IniLookup(text, section, key);
}

bool IniStore::Write(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) const {
    const IniEntry entry{key, value};
    return Write(app, section, std::span<const IniEntry>(&entry, 1));
}

bool IniStore::Write(std::string_view app, std::string_view section, std::span<const IniEntry> entries) const {
    // A link (into a dotfiles folder, say) is written through: the text
    // goes to the file it leads to, which stays where it is.
    const std::optional<std::string> target = FollowLinks(PathFor(app));
    if (!target) return false;
    std::string text;
    struct stat st {};
    const bool exists = ::stat(target->c_str(), &st) == 0;
    if (exists) {
        // An existing file we cannot read whole (too big, not a file) is
        // left alone rather than replaced by one key.
        if (!ReadWholeFile(*target, text)) return false;
    } else if (errno != ENOENT || !MakeDirectories(directory_)) {
        return false;
    }
    for (const IniEntry& e : entries) text = IniUpdate(text, section, e.key, e.value);
    return ReplaceFile(*target, text, exists ? &st : nullptr);
}

std::string IniStore::DefaultDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config";
}

}  // namespace kelvo
