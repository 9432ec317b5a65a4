// The power status read on the thread that serves the event loop, with a
// watchdog for the read the kernel does not finish.
//
// The common reading costs no other thread anything: the loop's thread
// reads the attributes itself and re-arms a one-shot timer for the next
// reading's deadline, one system call. A second thread sleeps on that
// timer and wakes only when a reading overruns its budget (slow
// embedded-controller firmware, a FUSE or NFS folder): it then serves the
// loop in the stuck thread's place, the icons, the bus and the ticks going
// on with the last reading while it is no older than the hold, and "cannot
// tell" (255) after that (to the monitor a 255 is a change of power source,
// so a driver that is merely slow must not produce one early). When the
// stuck reading comes back, the serving thread hands the loop back and the
// reading tick goes on with the fresh figures. One reading is in flight at
// a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/linux/event_loop.h"
#include "platform/types.h"

namespace kelvo {

class PowerReader {
public:
    using Reader = std::function<void(SYSTEM_POWER_STATUS&)>;
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kBudget{250};
    static constexpr std::chrono::milliseconds kHold{5000};
    // How far apart readings come (the tick): the next deadline is armed
    // for then, so a steady tick re-arms once a reading.
    static constexpr std::chrono::milliseconds kPeriod{1000};

    // `read` runs on whichever thread serves `loop` when Read is called.
    PowerReader(EventLoop& loop, Reader read, std::chrono::milliseconds budget = kBudget,
                std::chrono::milliseconds hold = kHold, std::chrono::milliseconds period = kPeriod);
    ~PowerReader();
    PowerReader(const PowerReader&) = delete;
    PowerReader& operator=(const PowerReader&) = delete;

    // From the thread serving the loop. The reading; while another reading
    // is stuck, the last one while it is within the hold, else the fields
    // read 255 and the time fields are unknown. True when this call read
    // (the reader is then free until the next call).
    bool Read(SYSTEM_POWER_STATUS& status);

    // How often the watchdog has served the loop for a stuck reading.
    int Takeovers() const { return takeovers_.load(); }

private:
    void Arm(Clock::time_point deadline);
    void Held(SYSTEM_POWER_STATUS& status);
    void Watch();

    EventLoop& loop_;
    Reader read_;
    std::chrono::milliseconds budget_;
    std::chrono::milliseconds hold_;
    std::chrono::milliseconds period_;
    int timerFd_ = -1;
    int wakeFd_ = -1;
    EventLoop::Id wakeWatch_ = 0;

    std::mutex mutex_;
    std::condition_variable handedBack_;
    bool inFlight_ = false;  // a reading is running (or its thread awaits the loop)
    bool overran_ = false;   // the watchdog took the loop over for it
    bool returned_ = false;  // the stuck reading came back
    bool serving_ = false;   // the watchdog is serving the loop
    bool stop_ = false;
    Clock::time_point startedAt_;
    bool haveLast_ = false;
    SYSTEM_POWER_STATUS last_{};
    Clock::time_point lastAt_;

    // The deadline the timer is armed for; the reading thread's alone.
    Clock::time_point armedFor_{};
    std::atomic<bool> disarmed_{true};  // the timer fired with nothing stuck
    std::atomic<int> takeovers_{0};
    std::thread watchdog_;
};

}  // namespace kelvo
