#include "platform/desktop/power_worker.h"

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
};

PowerWorker::PowerWorker(Reader read, std::chrono::milliseconds budget)
    : shared_(std::make_shared<Shared>(std::move(read))), budget_(budget) {}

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
    if (!s.requested && !s.ready) {
        s.requested = true;
        s.changed.notify_all();
        s.changed.wait_for(lock, budget_, [&] { return s.ready; });
    }
    if (s.ready) {
        status = s.result;
        s.ready = false;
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
        s.ready = true;
        s.requested = false;
        s.changed.notify_all();
    }
}

}  // namespace kelvo
