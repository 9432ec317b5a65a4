/*
 * Runs a callable in a forked child and carries the string it returns back to the parent through a
 * pipe. The public functions share one path, Fork, and differ mainly in the setup step the child
 * runs before the body. Dropped privileges, limits, mounts and changes to memory end with the
 * child, so a test learns the outcome from the returned text or from files left on disk.
 */
#include "isolation.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <cerrno>
#include <cstring>

namespace kelvo::testing {

namespace {

// Serves as both the user id and the group id when root is dropped.
constexpr uid_t kNobody = 65534;

// Loops because write may take only part of the text. An error ends it silently, leaving the
// parent to judge what arrived.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Forks; the child runs `setup` (which may refuse with a reason), then the
// body, and sends back "ok\n" + text or "skip\n" + reason.
std::optional<std::string> Fork(const std::function<std::string()>& setup, const ChildBody& body, std::string& why,
                                unsigned seconds) {
    int fds[2];
    if (::pipe(fds) != 0) {
        why = "no pipe";
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = "cannot fork";
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        const std::string refused = setup();
        // An empty string from setup means go ahead; otherwise the body is never run.
        WriteAll(fds[1], refused.empty() ? "ok\n" + body() : "skip\n" + refused);
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    // Drain the pipe before waiting: a child whose text overfills the pipe blocks in write until
    // someone reads, so waiting first would deadlock.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status is checked before the text, so partial output from a crashed child is
    // dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFSIGNALED(status))
            return "child: killed by signal " + std::to_string(WTERMSIG(status)) +
                   (WTERMSIG(status) == SIGALRM ? " (it hung)" : "");
        return "child: exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (out.rfind("skip\n", 0) == 0) {
        why = out.substr(5);
        return std::nullopt;
    }
    // Reached when the body ends the process itself with status 0, before anything is sent.
    if (out.rfind("ok\n", 0) != 0) return "child: no answer";
    return out.substr(3);
}

}  // namespace

std::string RunInChild(const ChildBody& body, unsigned seconds) {
    std::string why;
    // This setup never refuses, so nullopt means that pipe or fork failed, giving for example
    // "child: cannot fork".
    return Fork([] { return std::string(); }, body, why, seconds).value_or("child: " + why);
}

std::optional<std::string> RunUnprivileged(const std::string& dir, const ChildBody& body, std::string& why,
                                           unsigned seconds) {
    if (::geteuid() == 0) {
        // Only the folder is opened up; what the test puts in it keeps its modes.
        if (::chmod(dir.c_str(), 0777) != 0) {
            why = "cannot open up " + dir;
            return std::nullopt;
        }
    }
    return Fork(
        [] {
            if (::geteuid() != 0) return std::string();
            // The order matters: setgroups and setgid need root, which setuid gives up for good.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                return std::string("cannot drop root: ") + std::strerror(errno);
            return std::string();
        },
        body, why, seconds);
}

std::optional<std::string> RunWithFileSizeLimit(long bytes, const ChildBody& body, std::string& why, unsigned seconds) {
    return Fork(
        [bytes] {
            // A write past the limit then fails with EFBIG instead of killing us.
            ::signal(SIGXFSZ, SIG_IGN);
            // The limit covers regular files, not pipes, so the answer still reaches the parent.
            const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot limit file size");
            return std::string();
        },
        body, why, seconds);
}

std::optional<std::string> RunOnTinyTmpfs(const std::string& dir, int kilobytes,
                                          const std::function<std::string(const std::function<bool()>&)>& body,
                                          std::string& why, unsigned seconds) {
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    return Fork(
        [&] {
            // A mount namespace of our own, so nothing is mounted for anyone else.
            if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
            // Mounts copied into the new namespace may still be shared, and the tmpfs would then
            // propagate back to the parent's.
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("cannot make mounts private: ") + std::strerror(errno);
            if (::mount("kelvo-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
                return std::string("cannot mount tmpfs: ") + std::strerror(errno);
            return std::string();
        },
        [&] {
            // Runs in the child, where the tmpfs is mounted. The remount fails, giving false,
            // while a file there is open for writing.
            return body([&] { return ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; });
        },
        why, seconds);
}

}  // namespace kelvo::testing
