// The resident's poll() loop: a nested round (a message box waiting inside
// a handler) serves the events due meanwhile and leaves the round it runs
// inside as it was; timers fire in time order and a handler may cancel or
// add others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/linux/event_loop.h"

namespace kelvo {
namespace {

using std::chrono::milliseconds;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void Put(char c) { EXPECT_EQ(::write(fds[1], &c, 1), 1); }
    char Take() {
        char c = 0;
        EXPECT_EQ(::read(fds[0], &c, 1), 1);
        return c;
    }
};

TEST(EventLoop, ANestedRoundLeavesTheOuterRoundsReadyWatchesAsTheyWere) {
    EventLoop loop;
    Pipe first, second, inner;
    std::vector<std::string> seen;
    bool answered = false;
    loop.Watch(first.fds[0], POLLIN, [&](short) {
        seen.push_back(std::string("first:") + first.Take());
        // Waits for an answer the way a message box does.
        inner.Put('a');
        loop.RunUntil([&] { return answered; });
        seen.push_back("first done");
    });
    loop.Watch(second.fds[0], POLLIN, [&](short revents) {
        EXPECT_TRUE(revents & POLLIN);
        seen.push_back(std::string("second:") + second.Take());
    });
    loop.Watch(inner.fds[0], POLLIN, [&](short) {
        seen.push_back(std::string("inner:") + inner.Take());
        answered = true;
    });
    first.Put('1');
    second.Put('2');
    // Both ready in one round; the nested round inside the first serves the
    // second and the inner one; the outer round must not hand the second
    // a stale readiness afterwards (its read would block).
    loop.RunOnce(milliseconds(1000));
    loop.RunOnce(milliseconds(0));
    EXPECT_EQ(seen, (std::vector<std::string>{"first:1", "second:2", "inner:a", "first done"}));
}

TEST(EventLoop, TimersFireInOrderAndHandlersMayCancelOthers) {
    EventLoop loop;
    std::vector<int> fired;
    const auto now = EventLoop::Clock::now();
    EventLoop::Id third = 0;
    loop.At(now + milliseconds(2), [&] {
        fired.push_back(2);
        loop.Cancel(third);
    });
    loop.At(now + milliseconds(1), [&] { fired.push_back(1); });
    third = loop.At(now + milliseconds(3), [&] { fired.push_back(3); });
    loop.At(now + milliseconds(4), [&] {
        fired.push_back(4);
        loop.Quit();
    });
    loop.Run();
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 4}));
}

}  // namespace
}  // namespace kelvo
