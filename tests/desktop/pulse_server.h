// A PulseAudio server of our own on a unix socket, with a null sink, for the
// sound tests: nothing is heard and no desktop is needed. A silent stream
// keeps the sink awake at a short latency: an idle null sink wakes only
// every two seconds, which a real output does not do.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kelvo::testing {

class PulseServer {
public:
    explicit PulseServer(const std::filesystem::path& dir) {
        const std::string socket = (dir / "native").string();
        address_ = "unix:" + socket;
        const std::vector<std::string> env = {"PULSE_RUNTIME_PATH=" + (dir / "runtime").string(),
                                              "HOME=" + dir.string(), "PATH=/usr/bin:/bin", "PULSE_SERVER=" + address_};
        server_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-F",
                         "/dev/null", "--load=module-null-sink sink_name=out",
                         "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                         "--log-target=stderr", "--log-level=0"},
                        env, -1);
        if (server_ <= 0) return;
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready_ = std::filesystem::exists(socket);
        if (ready_) {
            const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
            keepAwake_ = Spawn({"pacat", "--raw", "--latency-msec=20"}, env, zero);
            ::close(zero);
            // Until the sink has taken the short latency.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
    }
    ~PulseServer() {
        for (pid_t pid : {keepAwake_, server_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }
    // Stops and continues the server as SIGSTOP and SIGCONT do to a hung one.
    void Stop() const { ::kill(server_, SIGSTOP); }
    void Continue() const { ::kill(server_, SIGCONT); }

private:
    static pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, int input) {
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    pid_t server_ = -1;
    pid_t keepAwake_ = -1;
    bool ready_ = false;
    std::string address_;
};

// Sets an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_.empty())
            ::unsetenv(name_);
        else
            ::setenv(name_, old_.c_str(), 1);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::string old_;
};

// A quiet stereo tone of the given length as a 16-bit WAV file.
inline void WriteTone(const std::filesystem::path& path, double seconds) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return;
    std::vector<float> frames(static_cast<std::size_t>(seconds * info.samplerate) * 2);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = 0.2f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.1));
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
    sf_close(f);
}

}  // namespace kelvo::testing
