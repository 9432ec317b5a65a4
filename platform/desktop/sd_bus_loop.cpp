/*
 * Drives an sd-bus connection from the event loop. The socket watch and the deadline timer both
 * lead to Process, which dispatches until sd-bus has nothing left and then lets Refresh set both
 * again from what sd-bus asks for. A failure in either goes to Died, which acts once and reports
 * through a zero-delay timer. CallAsync queues its message outside Process and so calls Refresh
 * itself.
 */
#include "platform/desktop/sd_bus_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace kelvo {

BusOnLoop::BusOnLoop(EventLoop& loop, sd_bus* bus, std::function<void()> onDead)
    : loop_(loop), bus_(sd_bus_ref(bus)), onDead_(std::move(onDead)) {
    const int fd = sd_bus_get_fd(bus_);
    if (fd < 0) {
        dead_ = true;
        timer_ = loop_.After(std::chrono::milliseconds(0), [this] {
            timer_ = 0;
            if (onDead_) onDead_();
        });
        return;
    }
    watch_ = loop_.Watch(fd, POLLIN, [this](short) { Process(); });
    Refresh();
}

BusOnLoop::~BusOnLoop() {
    if (watch_) loop_.Unwatch(watch_);
    if (timer_) loop_.Cancel(timer_);
    // Not flushed: a bus daemon that has stopped reading would hold the
    // program here. Closing the socket takes our names off the bus anyway;
    // what is lost is at most a last signal.
    sd_bus_close_unref(bus_);
}

void BusOnLoop::Process() {
    // sd_bus_process refuses a recursive call with an error, which would be taken here for a dead
    // connection, so a nested call is turned away first.
    if (dead_ || processing_) return;
    processing_ = true;
    for (;;) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r == 0) break;
        if (r < 0) {
            processing_ = false;
            Died();
            return;
        }
    }
    processing_ = false;
    Refresh();
}

void BusOnLoop::Refresh() {
    if (dead_) return;
    const int events = sd_bus_get_events(bus_);
    if (events < 0) {
        Died();
        return;
    }
    if (static_cast<short>(events) != events_) {
        events_ = static_cast<short>(events);
        loop_.SetEvents(watch_, events_);
    }
    std::uint64_t usec = UINT64_MAX;
    if (sd_bus_get_timeout(bus_, &usec) < 0) usec = UINT64_MAX;
    // UINT64_MAX means no deadline. A running timer for the same moment is kept; once it has fired
    // timer_ is 0, so an equal deadline is armed anew.
    if (timer_ && usec == timerAt_) return;
    if (timer_) loop_.Cancel(timer_);
    timer_ = 0;
    timerAt_ = usec;
    if (usec == UINT64_MAX) return;
    // sd-bus's deadlines are on CLOCK_MONOTONIC, as the loop's clock is.
    const EventLoop::Clock::time_point when{std::chrono::microseconds(usec)};
    timer_ = loop_.At(when, [this] {
        timer_ = 0;
        Process();
    });
}

void BusOnLoop::Died() {
    if (dead_) return;
    dead_ = true;
    if (watch_) loop_.Unwatch(watch_);
    watch_ = 0;
    if (timer_) loop_.Cancel(timer_);
    timer_ = loop_.After(std::chrono::milliseconds(0), [this] {
        timer_ = 0;
        if (onDead_) onDead_();
    });
}

namespace {

int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* done = static_cast<BusReply*>(userdata);
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    (*done)(error ? nullptr : reply, error);
    return 1;
}

void FreeReply(void* userdata) { delete static_cast<BusReply*>(userdata); }

}  // namespace

bool CallAsync(BusOnLoop& bus, sd_bus_message* call, std::uint64_t timeoutUsec, BusReply done) {
    // On a false return `done` is destroyed without being called, so the caller has to deal with
    // that failure itself.
    if (bus.Dead()) return false;
    auto owned = std::make_unique<BusReply>(std::move(done));
    sd_bus_slot* slot = nullptr;
    // `owned` keeps the handler until sd-bus has accepted the call; on failure it is freed here.
    if (sd_bus_call_async(bus.Bus(), &slot, call, OnReply, owned.get(), timeoutUsec) < 0) return false;
    // The bus owns the slot from here; the handler goes with it.
    sd_bus_slot_set_destroy_callback(slot, FreeReply);
    owned.release();
    // A floating slot lives as long as the bus needs it; without this, dropping our reference
    // would cancel the call.
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    bus.Refresh();
    return true;
}

std::string ProgramOfPid(std::uint32_t pid) {
    if (pid == 0) return {};
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[64];
    // The kernel's name for a program is at most 15 bytes plus a newline, so one read into 64
    // bytes is enough; "panel\n" comes back as "panel".
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return {};
    std::string name(buffer, static_cast<std::size_t>(n));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    return name;
}

}  // namespace kelvo
