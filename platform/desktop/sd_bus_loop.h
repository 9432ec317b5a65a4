// An sd-bus connection served by the resident's event loop: its socket
// watched for what sd-bus wants (reading, and writing while output is
// queued) and its next deadline (a call's timeout) as a timer, so the
// connection costs no thread and no wakeup of its own.
#pragma once

#include <systemd/sd-bus.h>

#include <functional>
#include <string>

#include "platform/linux/event_loop.h"

namespace kelvo {

class BusOnLoop {
public:
    // Takes a reference to `bus`. `onDead` runs (from the loop, never from
    // inside the bus's own dispatch) once the connection has ended.
    BusOnLoop(EventLoop& loop, sd_bus* bus, std::function<void()> onDead);
    ~BusOnLoop();
    BusOnLoop(const BusOnLoop&) = delete;
    BusOnLoop& operator=(const BusOnLoop&) = delete;

    sd_bus* Bus() const { return bus_; }
    bool Dead() const { return dead_; }
    // After messages were queued outside the bus's dispatch: wait for what
    // sd-bus now wants.
    void Refresh();

private:
    void Process();
    void Died();

    EventLoop& loop_;
    sd_bus* bus_;
    std::function<void()> onDead_;
    EventLoop::Id watch_ = 0;
    EventLoop::Id timer_ = 0;
    std::uint64_t timerAt_ = 0;
    short events_ = 0;
    bool dead_ = false;
    bool processing_ = false;
};

// An asynchronous method call with a deadline; `done` gets the reply or
// the error (a timeout is org.freedesktop.DBus.Error.Timeout or
// NoReply). False when the call could not even be sent.
using BusReply = std::function<void(sd_bus_message* reply, const sd_bus_error* error)>;
bool CallAsync(BusOnLoop& bus, sd_bus_message* call, std::uint64_t timeoutUsec, BusReply done);

// The program a bus name's owner runs (its /proc/PID/comm), from the
// owner's process id; empty when it cannot be told.
std::string ProgramOfPid(std::uint32_t pid);

}  // namespace kelvo
