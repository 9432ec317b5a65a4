#include "platform/linux/power_reader.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace kelvo {

namespace {

// A deadline armed this much later than the budget still counts as armed
// in time: it spares a system call when the last reading took a moment.
constexpr std::chrono::milliseconds kSlack{20};

timespec ToTimespec(PowerReader::Clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

}  // namespace

PowerReader::PowerReader(EventLoop& loop, Reader read, std::chrono::milliseconds budget, std::chrono::milliseconds hold,
                         std::chrono::milliseconds period)
    : loop_(loop), read_(std::move(read)), budget_(budget), hold_(hold), period_(period) {
    // steady_clock is CLOCK_MONOTONIC here, so its times arm the timer as they are.
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (timerFd_ < 0 || wakeFd_ < 0) {
        std::perror("kelvo: the power reading's watchdog");
        return;
    }
    wakeWatch_ = loop_.Watch(wakeFd_, POLLIN, [this](short) {
        std::uint64_t n;
        while (::read(wakeFd_, &n, sizeof n) > 0) {
        }
    });
    watchdog_ = std::thread([this] { Watch(); });
}

PowerReader::~PowerReader() {
    if (watchdog_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        Arm(Clock::now());
        watchdog_.join();
    }
    if (wakeWatch_ != 0) loop_.Unwatch(wakeWatch_);
    if (timerFd_ >= 0) ::close(timerFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void PowerReader::Arm(Clock::time_point deadline) {
    itimerspec spec{};
    spec.it_value = ToTimespec(deadline);
    // A zero time would disarm it: a deadline already past fires at once.
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    armedFor_ = deadline;
    disarmed_.store(false, std::memory_order_relaxed);
}

void PowerReader::Held(SYSTEM_POWER_STATUS& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (haveLast_ && Clock::now() - lastAt_ <= hold_) {
        status = last_;
        return;
    }
    status = SYSTEM_POWER_STATUS{};
    status.ACLineStatus = 255;
    status.BatteryFlag = 255;
    status.BatteryLifePercent = 255;
    status.BatteryLifeTime = 0xFFFFFFFFu;
    status.BatteryFullLifeTime = 0xFFFFFFFFu;
}

bool PowerReader::Read(SYSTEM_POWER_STATUS& status) {
    if (timerFd_ < 0 || wakeFd_ < 0) {
        read_(status);  // no watchdog to be had: read as it comes
        return true;
    }
    const Clock::time_point now = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    if (inFlight_) {
        // Served by the watchdog while the reading is stuck.
        lock.unlock();
        Held(status);
        return false;
    }
    inFlight_ = true;
    overran_ = false;
    returned_ = false;
    startedAt_ = now;
    lock.unlock();
    // Normally the deadline the last reading armed is the right one (a
    // little early is fine too: the watchdog looks at the time).
    if (disarmed_.load(std::memory_order_relaxed) || armedFor_ < now + budget_ - kSlack ||
        armedFor_ > now + budget_ + kSlack)
        Arm(now + budget_);

    SYSTEM_POWER_STATUS fresh{};
    read_(fresh);
    const Clock::time_point end = Clock::now();

    lock.lock();
    last_ = fresh;
    lastAt_ = end;
    haveLast_ = true;
    if (overran_) {
        // The loop is the watchdog's now: ask for it back.
        returned_ = true;
        lock.unlock();
        const std::uint64_t one = 1;
        const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        (void)written;
        lock.lock();
        handedBack_.wait(lock, [this] { return !serving_; });
        overran_ = false;
    }
    inFlight_ = false;
    lock.unlock();
    Arm(end + period_ + budget_);
    status = fresh;
    return true;
}

void PowerReader::Watch() {
    for (;;) {
        std::uint64_t expirations = 0;
        const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return;
        if (!inFlight_ || overran_) {
            // Nothing stuck: the next reading arms its own deadline.
            disarmed_.store(true, std::memory_order_relaxed);
            continue;
        }
        if (Clock::now() - startedAt_ < budget_) {
            // A deadline armed for an earlier reading; this one's is later.
            lock.unlock();
            itimerspec spec{};
            spec.it_value = ToTimespec(startedAt_ + budget_);
            ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
            continue;
        }
        overran_ = true;
        serving_ = true;
        takeovers_.fetch_add(1);
        lock.unlock();
        loop_.RunUntil([this] {
            std::lock_guard<std::mutex> guard(mutex_);
            return returned_;
        });
        lock.lock();
        serving_ = false;
        lock.unlock();
        handedBack_.notify_all();
    }
}

}  // namespace kelvo
