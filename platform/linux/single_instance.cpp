/*
 * Takes a non-blocking exclusive flock on a file named after the display; the open descriptor
 * carries the lock, so it stays open for the object's life. The constructor picks the folder,
 * builds the file name, then either writes its pid into the file or, when the lock is refused,
 * reads the text there to name the holder. With no usable folder, or when the open fails, the
 * instance still counts as first.
 */
#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace kelvo {

namespace {

// The display's name as a file name: ":0.0" and ":0" are one display.
std::string FileNameOf(std::string_view display) {
    // Only a dot after the last colon cuts the name: ":0.0" gives "kelvo-:0.lock", while
    // "wayland-1" has no colon and stays whole.
    const auto colon = display.rfind(':');
    if (colon != std::string_view::npos) {
        const auto dot = display.find('.', colon);
        if (dot != std::string_view::npos) display = display.substr(0, dot);
    }
    std::string name = "kelvo-";
    for (char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                           c == '.' || c == '-' || c == '_';
        // A slash becomes "_" too, so the name cannot point into another folder.
        name += plain ? c : '_';
    }
    if (display.empty()) name += "none";
    return name + ".lock";
}

// lstat does not follow a symbolic link, so a link in the folder's place fails the directory test.
bool OwnPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string SingleInstanceFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') return runtime;
    // A shared /tmp: a folder of our own that nobody else can plant files in.
    const std::string folder = "/tmp/kelvo-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    // The folder may exist from an earlier run, so this check decides, not mkdir's result.
    return OwnPrivateFolder(folder) ? folder : std::string();
}

SingleInstance::SingleInstance(const std::string& display) {
    const std::string folder = SingleInstanceFolder();
    if (folder.empty()) return;  // nowhere safe to tell: let this one run
    path_ = folder + "/" + FileNameOf(display);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        // Ours: say who holds it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        // Emptied only once the lock is held, so a refused start leaves the holder's pid readable.
        if (::ftruncate(fd_, 0) == 0) {
            const ssize_t written = ::pwrite(fd_, pid.data(), pid.size(), 0);
            (void)written;
        }
        return;
    }
    first_ = false;
    char buffer[32] = {};
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer - 1, 0);
    std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    holder_ = text.empty() ? "another process" : "process " + text;
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kelvo
