/*
 * Turns termination signals into bytes on two non-blocking pipes. The handler writes to both: the
 * event loop's side runs onSignal_ through Drain, while Watch, on its own thread or inside Serve,
 * runs interrupt_, waits out the grace period and then ends the process. A quit byte from
 * StopServing or the destructor releases Watch instead. The handler finds the pipes through two
 * globals, so these must be set before the handler is installed and cleared before their
 * descriptors close.
 */
#include "platform/desktop/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace kelvo {

namespace {

// The record getdents64 fills in; glibc 2.36 has no wrapper for the call.
struct linux_dirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

}  // namespace

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write ends of the pipes the handler wakes the event loop and the
// signals' thread through.
volatile sig_atomic_t wakeFd = -1;
volatile sig_atomic_t watchFd = -1;

constexpr char kSignalled = 't';
constexpr char kQuit = 'q';  // the watcher's own end, from the destructor

extern "C" void OnTerminationSignal(int) {
    // The interrupted code may be about to look at errno, which write can change.
    const int saved = errno;
    // A full pipe already holds a wake-up; nothing is lost by dropping this.
    for (const int fd : {static_cast<int>(wakeFd), static_cast<int>(watchFd)}) {
        if (fd >= 0) {
            const ssize_t written = ::write(fd, &kSignalled, 1);
            (void)written;
        }
    }
    errno = saved;
}

// The next byte of the pipe, or 0 when `timeoutMs` (-1: none) passed first.
char NextByte(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        // poll comes back with EINTR even under SA_RESTART; the wait then starts over with the
        // full timeout.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got == 1) return c;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return kQuit;  // the pipe is gone
    }
}

}  // namespace

void DropConnections() {
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    // The records hold 64-bit fields, hence the alignment; a stack buffer and the raw call avoid
    // opendir, which allocates.
    alignas(8) char entries[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const linux_dirent64*>(entries + at);
            at += e->d_reclen;
            int fd = 0;
            bool number = e->d_name[0] != '\0';
            for (const char* c = e->d_name; *c != '\0'; ++c) {
                if (*c < '0' || *c > '9') number = false;
                fd = fd * 10 + (*c - '0');
            }
            struct stat st {};
            // shutdown, unlike close, acts on the connection itself, so it takes effect even while
            // another thread is blocked reading from it, and the descriptor number stays taken.
            if (number && fd != folder && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) ::shutdown(fd, SHUT_RDWR);
        }
    }
    ::close(folder);
}

TerminationSignals::TerminationSignals(const FdWatch& watch, std::function<void()> onSignal,
                                       std::function<void()> interrupt, std::chrono::milliseconds grace, bool ownThread)
    : onSignal_(std::move(onSignal)), interrupt_(std::move(interrupt)), grace_(grace) {
    int fds[2], watchPipe[2];
    // If this fails no handler is installed, and the signals keep the disposition they had.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("kelvo: pipe");
        return;
    }
    readFd_ = fds[0];
    wakeFd = fds[1];
    if (::pipe2(watchPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        watchReadFd_ = watchPipe[0];
        watchWriteFd_ = watchPipe[1];
        watchFd = watchPipe[1];
        if (ownThread) watcher_ = std::thread([this] { Watch(); });
    } else {
        std::perror("kelvo: pipe");
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);

    // The callback holds this, so it must not run after the object is gone.
    watch(readFd_, [this] { Drain(); });
}

void TerminationSignals::Drain() {
    char bytes[16];
    ssize_t n;
    while ((n = ::read(readFd_, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal_) onSignal_();
    }
}

void TerminationSignals::Watch() {
    for (;;) {
        if (NextByte(watchReadFd_, -1) != kSignalled) return;
        if (interrupt_) interrupt_();
        // The event loop normally ends the program well within this.
        if (NextByte(watchReadFd_, static_cast<int>(grace_.count())) == kQuit) return;
        // Reached on a timeout, but also at once on a second signal during the grace period. The
        // note goes out through write because stdio could wait for a lock that a stuck thread
        // holds.
        static const char kNote[] = "kelvo: the program did not close in time; ended without it\n";
        const ssize_t written = ::write(2, kNote, sizeof kNote - 1);
        (void)written;
        DropConnections();
        ::_exit(0);
    }
}

void TerminationSignals::Serve() {
    if (watchReadFd_ >= 0) Watch();
}

// The byte waits in the pipe, so this also works when called before Serve has begun.
void TerminationSignals::StopServing() {
    const ssize_t written = ::write(watchWriteFd_, &kQuit, 1);
    (void)written;
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
    watchFd = -1;
    if (watcher_.joinable()) {
        const ssize_t written = ::write(watchWriteFd_, &kQuit, 1);
        (void)written;
        // Joined before the closes below, as Watch may still be polling the read end.
        watcher_.join();
    }
    if (watchWriteFd_ >= 0) ::close(watchWriteFd_);
    if (watchReadFd_ >= 0) ::close(watchReadFd_);
    const int fd = wakeFd;
    wakeFd = -1;
    if (fd >= 0) ::close(fd);
    if (readFd_ >= 0) ::close(readFd_);
}

}  // namespace kelvo
