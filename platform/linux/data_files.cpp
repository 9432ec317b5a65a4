/*
 * Turns a bare file name into a path by trying folders in turn and stopping at the first regular
 * file. ForThisProcess collects the folders from the environment and the running executable
 * without checking that they exist. FindDataFile then reads the disk on each call, so a file added
 * later is found without a new search. A missing or unreadable folder simply counts as one without
 * the file.
 */
#include "platform/linux/data_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace kelvo {

namespace {

// stat() follows links, so a link to a regular file counts, while a folder or a dangling link does
// not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// The folder is listed only when the exact name fails. If several names differ only in case, the
// first one readdir() returns wins.
std::string FindIn(const std::string& folder, std::string_view name) {
    if (folder.empty()) return {};
    std::string exact = Join(folder, name);
    if (IsRegularFile(exact)) return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (EqualsIgnoringAsciiCase(entry->d_name, name)) {
            std::string candidate = Join(folder, entry->d_name);
            if (IsRegularFile(candidate)) {
                found = std::move(candidate);
                break;
            }
        }
    }
    ::closedir(dir);
    return found;
}

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::move(fallback);
}

}  // namespace

DataSearch DataSearch::ForThisProcess() {
    DataSearch search;
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        // readlink() writes no terminating NUL, so the length has to come from n.
        std::string path(exe, static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        // "/opt/bin/app" gives "/opt/bin"; "/app" keeps its slash and gives "/", since "" would
        // mean skip.
        if (slash != std::string::npos) search.executableDirectory = path.substr(0, slash == 0 ? 1 : slash);
    }
    // Relative entries are not valid in the XDG variables and are skipped.
    std::string home = EnvOr("HOME", "");
    std::string dataHome = EnvOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
    if (!dataHome.empty() && dataHome[0] == '/') search.dataDirs.push_back(Join(dataHome, "kelvo"));
    std::string dataDirs = EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    std::size_t start = 0;
    // An empty piece, as in "/a::/b", is dropped below. The last piece sets start to size + 1,
    // which ends the loop.
    while (start <= dataDirs.size()) {
        std::size_t colon = dataDirs.find(':', start);
        if (colon == std::string::npos) colon = dataDirs.size();
        std::string dir = dataDirs.substr(start, colon - start);
        if (!dir.empty() && dir[0] == '/') search.dataDirs.push_back(Join(dir, "kelvo"));
        start = colon + 1;
    }
    return search;
}

std::string FindDataFile(std::string_view name, const DataSearch& search) {
    // A NUL inside the name would cut the path short at c_str(), and a different file would be
    // tested.
    if (name.empty() || name.find('\0') != std::string_view::npos) return {};
    if (std::string found = FindIn(search.currentDirectory, name); !found.empty()) return found;
    if (std::string found = FindIn(search.executableDirectory, name); !found.empty()) return found;
    for (const std::string& dir : search.dataDirs)
        if (std::string found = FindIn(dir, name); !found.empty()) return found;
    return {};
}

}  // namespace kelvo
