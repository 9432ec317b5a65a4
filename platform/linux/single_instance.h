// One kelvo per user and display: a second start would add two more icons
// and a second monitor writing the same settings file. The first holds a
// lock on a file in the user's runtime folder, named after the display,
// for as long as it runs (the kernel drops it when the process ends, also
// after a crash).
#pragma once

#include <string>

namespace kelvo {

class SingleInstance {
public:
    // display: the display the program shows on (":0", "wayland-1").
    explicit SingleInstance(const std::string& display);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another kelvo holds the display; `Holder` then names it.
    bool First() const { return first_; }
    const std::string& Holder() const { return holder_; }
    const std::string& LockPath() const { return path_; }

private:
    int fd_ = -1;
    bool first_ = true;
    std::string holder_;
    std::string path_;
};

// The folder for the lock: $XDG_RUNTIME_DIR, else a folder of our own
// under /tmp that only this user can use; empty when there is none.
std::string SingleInstanceFolder();

}  // namespace kelvo
