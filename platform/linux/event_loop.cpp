#include "platform/linux/event_loop.h"

#include <algorithm>

namespace kelvo {

EventLoop::Id EventLoop::Watch(int fd, short events, FdHandler handler) {
    const Id id = next_++;
    watches_.emplace(id, FdWatch{fd, events, std::move(handler)});
    return id;
}

void EventLoop::SetEvents(Id watch, short events) {
    if (auto it = watches_.find(watch); it != watches_.end()) it->second.events = events;
}

void EventLoop::Unwatch(Id watch) { watches_.erase(watch); }

EventLoop::Id EventLoop::At(Clock::time_point when, TimerHandler handler) {
    const Id id = next_++;
    timers_.emplace(id, Timer{when, std::move(handler)});
    timerOrder_.emplace(when, id);
    return id;
}

void EventLoop::Cancel(Id timer) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    auto [first, last] = timerOrder_.equal_range(it->second.when);
    for (auto o = first; o != last; ++o) {
        if (o->second == timer) {
            timerOrder_.erase(o);
            break;
        }
    }
    timers_.erase(it);
}

void EventLoop::RunDueTimers() {
    const Clock::time_point now = Clock::now();
    // Only the timers due now: one added by a handler for "now" waits for
    // the next round, so a timer that re-arms itself cannot starve the fds.
    std::vector<Id> due;
    for (auto o = timerOrder_.begin(); o != timerOrder_.end() && o->first <= now; ++o)
        due.push_back(o->second);
    for (Id id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end()) continue;  // cancelled by an earlier handler
        TimerHandler handler = std::move(it->second.handler);
        Cancel(id);
        handler();
        if (quit_) return;
    }
}

void EventLoop::RunOnce(std::chrono::milliseconds limit) {
    int timeoutMs = limit.count() < 0 ? -1 : static_cast<int>(limit.count());
    if (!timerOrder_.empty()) {
        const auto wait = timerOrder_.begin()->first - Clock::now();
        // Rounded up: waking a little early would cost a second round.
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        const int untilTimer = waitMs < 0 ? 0 : static_cast<int>(std::min<long long>(waitMs, 1 << 30));
        if (timeoutMs < 0 || untilTimer < timeoutMs) timeoutMs = untilTimer;
    }
    pollfds_.clear();
    pollIds_.clear();
    for (const auto& [id, w] : watches_) {
        pollfds_.push_back(pollfd{w.fd, w.events, 0});
        pollIds_.push_back(id);
    }
    const int ready = ::poll(pollfds_.data(), pollfds_.size(), timeoutMs);
    if (ready > 0) {
        for (std::size_t i = 0; i < pollfds_.size() && !quit_; ++i) {
            if (pollfds_[i].revents == 0) continue;
            auto it = watches_.find(pollIds_[i]);
            if (it == watches_.end()) continue;  // removed by an earlier handler
            FdHandler handler = it->second.handler;  // a copy: the handler may unwatch itself
            handler(pollfds_[i].revents);
        }
    }
    if (!quit_) RunDueTimers();
}

void EventLoop::Run() {
    while (!quit_)
        RunOnce();
}

bool EventLoop::RunUntil(const std::function<bool()>& done) {
    while (!quit_) {
        if (done()) return true;
        RunOnce();
    }
    return done();
}

}  // namespace kelvo
