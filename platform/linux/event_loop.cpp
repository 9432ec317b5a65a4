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
    if (!spareTimers_.empty() && !spareOrder_.empty()) {
        auto timer = std::move(spareTimers_.back());
        spareTimers_.pop_back();
        timer.key() = id;
        timer.mapped() = Timer{when, std::move(handler)};
        timers_.insert(std::move(timer));
        auto order = std::move(spareOrder_.back());
        spareOrder_.pop_back();
        order.key() = when;
        order.mapped() = id;
        timerOrder_.insert(std::move(order));
        return id;
    }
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
            auto order = timerOrder_.extract(o);
            if (spareOrder_.size() < kSpareTimers) spareOrder_.push_back(std::move(order));
            break;
        }
    }
    auto node = timers_.extract(it);
    // What the handler holds goes now, not when the node is next used.
    node.mapped().handler = nullptr;
    if (spareTimers_.size() < kSpareTimers) spareTimers_.push_back(std::move(node));
}

void EventLoop::RunDueTimers(std::size_t level) {
    const Clock::time_point now = Clock::now();
    // Only the timers due now: one added by a handler for "now" waits for
    // the next round, so a timer that re-arms itself cannot starve the fds.
    rounds_[level].due.clear();
    for (auto o = timerOrder_.begin(); o != timerOrder_.end() && o->first <= now; ++o)
        rounds_[level].due.push_back(o->second);
    for (std::size_t i = 0; i < rounds_[level].due.size(); ++i) {
        const Id id = rounds_[level].due[i];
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
    if (rounds_.size() <= depth_) rounds_.resize(depth_ + 1);
    // By index, never by reference: a nested round may grow rounds_.
    const std::size_t level = depth_;
    {
        Round& round = rounds_[level];
        round.fds.clear();
        round.ids.clear();
        for (const auto& [id, w] : watches_) {
            round.fds.push_back(pollfd{w.fd, w.events, 0});
            round.ids.push_back(id);
        }
    }
    ++depth_;
    struct Leave {
        std::size_t& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    const int ready = ::poll(rounds_[level].fds.data(), rounds_[level].fds.size(), timeoutMs);
    ++polls_;
    if (ready > 0) {
        for (std::size_t i = 0; i < rounds_[level].fds.size() && !quit_; ++i) {
            const short revents = rounds_[level].fds[i].revents;
            if (revents == 0) continue;
            auto it = watches_.find(rounds_[level].ids[i]);
            if (it == watches_.end()) continue;      // removed by an earlier handler
            FdHandler handler = it->second.handler;  // a copy: the handler may unwatch itself
            const std::uint64_t before = polls_;
            handler(revents);
            // A nested round has served what was ready (and this round's
            // readiness is stale): the next round polls afresh.
            if (polls_ != before) break;
        }
    }
    if (!quit_) RunDueTimers(level);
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
