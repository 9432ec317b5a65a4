#include "platform/desktop/termination.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kelvo {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe the handler wakes the event loop through.
volatile sig_atomic_t wakeFd = -1;

extern "C" void OnTerminationSignal(int) {
    const int saved = errno;
    const int fd = wakeFd;
    // A full pipe already holds a wake-up; nothing is lost by dropping this.
    if (fd >= 0) {
        const ssize_t written = ::write(fd, "t", 1);
        (void)written;
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("kelvo: pipe");
        return;
    }
    readFd_ = fds[0];
    wakeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);

    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        ssize_t n;
        while ((n = ::read(readFd_, bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i)
                if (onSignal_) onSignal_();
        }
    });
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
    notifier_.reset();
    const int fd = wakeFd;
    wakeFd = -1;
    if (fd >= 0) ::close(fd);
    if (readFd_ >= 0) ::close(readFd_);
}

}  // namespace kelvo
