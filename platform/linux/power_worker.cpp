#include "platform/linux/power_worker.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelvo {

// What the two threads share; the worker keeps it alive if it is still
// stuck in a reading when the owner goes.
struct PowerWorker::Shared {
    explicit Shared(Reader r) : read(std::move(r)) {}
    Reader read;
    std::mutex mutex;
    std::condition_variable changed;
    bool requested = false;  // a reading is asked for or running
    bool ready = false;      // a reading came back and is not taken yet
    bool stop = false;
    bool started = false;
    SYSTEM_POWER_STATUS result{};
    std::chrono::steady_clock::time_point resultAt;
};

PowerWorker::PowerWorker(Reader read, std::chrono::milliseconds budget, std::chrono::milliseconds hold)
    : shared_(std::make_shared<Shared>(std::move(read))), budget_(budget), hold_(hold) {}

PowerWorker::~PowerWorker() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    shared_->changed.notify_all();
}

void PowerWorker::Read(SYSTEM_POWER_STATUS& status) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.started) {
        s.started = true;
        // Detached: a reading the kernel never finishes must not hold up
        // the end of the program; the thread owns what it uses.
        std::thread([shared = shared_] { Work(*shared); }).detach();
    }
    const auto take = [&] {
        last_ = s.result;
        lastAt_ = s.resultAt;
        haveLast_ = true;
        s.ready = false;
    };
    if (!s.requested) {
        // A reading that came back late stands until the fresh one is in.
        if (s.ready) take();
        s.requested = true;
        s.changed.notify_all();
        s.changed.wait_for(lock, budget_, [&] { return s.ready; });
    }
    if (s.ready) take();
    if (haveLast_ && std::chrono::steady_clock::now() - lastAt_ <= hold_) {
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

void PowerWorker::Work(Shared& s) {
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.stop || (s.requested && !s.ready); });
        if (s.stop) return;
        lock.unlock();
        SYSTEM_POWER_STATUS status{};
        s.read(status);
        lock.lock();
        s.result = status;
        s.resultAt = std::chrono::steady_clock::now();
        s.ready = true;
        s.requested = false;
        s.changed.notify_all();
    }
}

}  // namespace kelvo
