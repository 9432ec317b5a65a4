// The resident program's one event loop: file descriptors to watch and
// timers, served by one poll() on the thread that runs it. Nothing here
// wakes on its own: with no fd ready and no timer due, poll() sleeps until
// the earliest deadline, so a program whose only timer is its one-second
// tick wakes once a second.
//
// Synchronous calls (a message box that returns the button pressed) run a
// nested loop with RunUntil, so the tick and every other event go on while
// the caller waits. Handlers may add and remove watches and timers, their
// own included, from inside a handler.
//
// One thread serves the loop at a time, but not always the same one: a
// thread stuck in the kernel may hand the loop to another (see
// platform/linux/power_reader.h), which then runs RunUntil from inside the
// stuck thread's handler, as a nested loop would.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kelvo {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using FdHandler = std::function<void(short revents)>;
    using TimerHandler = std::function<void()>;
    using Id = std::uint64_t;

    EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Calls `handler` with poll()'s revents whenever `fd` is ready for
    // `events` (POLLIN, POLLOUT); POLLHUP and POLLERR are always reported.
    Id Watch(int fd, short events, FdHandler handler);
    // Changes the events of a watch (a connection with output queued wants
    // POLLOUT as well, and only then).
    void SetEvents(Id watch, short events);
    void Unwatch(Id watch);

    // One-shot timer at an absolute time, or after a delay.
    Id At(Clock::time_point when, TimerHandler handler);
    Id After(std::chrono::milliseconds delay, TimerHandler handler) {
        return At(Clock::now() + delay, std::move(handler));
    }
    void Cancel(Id timer);

    // Serves events until Quit(). Returns at once when Quit() came first.
    void Run();
    // Serves events until `done` returns true (checked after every event)
    // or Quit() is called; returns whether `done` was met. Nests.
    bool RunUntil(const std::function<bool()>& done);
    // Ends Run and every RunUntil under way.
    void Quit() { quit_ = true; }
    bool Quitting() const { return quit_; }

    // One round: waits at most `limit` (or until the next timer, if sooner)
    // and runs what is ready. For tests and for RunUntil.
    void RunOnce(std::chrono::milliseconds limit = std::chrono::milliseconds(-1));

private:
    struct FdWatch {
        int fd;
        short events;
        FdHandler handler;
    };
    struct Timer {
        Clock::time_point when;
        TimerHandler handler;
    };
    void RunDueTimers(std::size_t level);
    // The poll set of one nesting level: a nested round must not disturb
    // the one it runs inside. Kept for reuse: no allocation per round.
    struct Round {
        std::vector<pollfd> fds;
        std::vector<Id> ids;
        std::vector<Id> due;
    };

    Id next_ = 1;
    std::map<Id, FdWatch> watches_;
    std::multimap<Clock::time_point, Id> timerOrder_;
    std::map<Id, Timer> timers_;
    // The nodes of timers that fired or were cancelled, kept for the next
    // ones: a tick that arms the next tick allocates nothing.
    static constexpr std::size_t kSpareTimers = 8;
    std::vector<std::multimap<Clock::time_point, Id>::node_type> spareOrder_;
    std::vector<std::map<Id, Timer>::node_type> spareTimers_;
    std::vector<Round> rounds_;  // by nesting depth
    std::size_t depth_ = 0;
    std::uint64_t polls_ = 0;  // rounds polled, nested ones included
    bool quit_ = false;
};

}  // namespace kelvo
