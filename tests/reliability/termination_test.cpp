// Closing the program from outside while its event loop is held up. A
// signal always ends the program promptly: through the event loop when it
// is free, else from the signals' own thread once the grace has passed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/desktop/termination.h"
#include "platform/linux/event_loop.h"

namespace kelvo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGrace = std::chrono::milliseconds(500);

struct Ending {
    int status = -1;           // the child's exit status, or -1 when it was still running
    bool interrupted = false;  // the interrupt ran
    double seconds = 0;        // from the signal to the end
};

// A child with an event loop and the termination signals, whose main
// thread is held up for 30 s (`blocked`) or not; it is sent SIGTERM once
// it is ready.
Ending SignalChild(bool blocked) {
    int ready[2], interrupted[2];
    if (::pipe(ready) != 0 || ::pipe(interrupted) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        EventLoop loop;
        TerminationSignals closing(
            [&](int fd, std::function<void()> ready) {
                loop.Watch(fd, POLLIN, [ready = std::move(ready)](short) { ready(); });
            },
            [] { ::_exit(3); }, [&] { (void)!::write(interrupted[1], "i", 1); }, kGrace);
        loop.After(std::chrono::milliseconds(0), [&] {
            (void)!::write(ready[1], "r", 1);
            if (blocked) std::this_thread::sleep_for(std::chrono::seconds(30));
        });
        loop.Run();
        ::_exit(4);
    }
    char c;
    Ending ending;
    if (::read(ready[0], &c, 1) != 1) return ending;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    ::kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            ending.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ending.status < 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(interrupted[1]);
    ending.interrupted = ::read(interrupted[0], &c, 1) == 1;
    for (int fd : {ready[0], ready[1], interrupted[0]})
        ::close(fd);
    return ending;
}

TEST(Termination, EndsThroughTheEventLoopWhenItIsFree) {
    const Ending e = SignalChild(false);
    EXPECT_EQ(e.status, 3);  // the event loop's own way out
}

TEST(Termination, EndsWithoutTheEventLoopWhenItIsHeldUp) {
    const Ending e = SignalChild(true);
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(e.interrupted);
    // The grace, and some room for a loaded machine; not the 30 s held up.
    EXPECT_LT(e.seconds, 3.0);
}

}  // namespace
}  // namespace kelvo
