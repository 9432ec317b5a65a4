// One kelvo.exe per session: a named mutex in the session's own namespace
// ("Local\"), so that another user's session, or a fast user switch, runs
// its own. Named after the executable, as the settings are.
#pragma once

#include <windows.h>

#include <string_view>

namespace kelvo::win32 {

class SessionInstance {
public:
    explicit SessionInstance(std::string_view exeName);
    ~SessionInstance();
    SessionInstance(const SessionInstance&) = delete;
    SessionInstance& operator=(const SessionInstance&) = delete;

    // Another process of this session holds the name.
    bool AlreadyRunning() const { return alreadyRunning_; }

private:
    ::HANDLE mutex_ = nullptr;
    bool alreadyRunning_ = false;
};

// The second start's word to the user before it exits.
inline constexpr const char* kAlreadyRunning = "Kelvo は既に起動しています";
void SayAlreadyRunning();

}  // namespace kelvo::win32
