// The power status read on a thread of its own, with a deadline per tick.
//
// Slow embedded-controller firmware can take seconds over one attribute,
// and the user-interface thread must not wait that long. A reading that has
// not come back within the budget gives the last reading that did, while it
// is no older than the hold, and "cannot tell" (255) after that: to the
// monitor a 255 is a change of power source, which restarts its history and
// its warnings, so a driver that is merely slow must not produce them. A
// late reading is taken by the next tick, which asks for a fresh one at
// once. One reading is in flight at a time, so a hung one costs a thread,
// never a pile of them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/types.h"

namespace kelvo {

class PowerWorker {
public:
    using Reader = std::function<void(SYSTEM_POWER_STATUS&)>;
    static constexpr std::chrono::milliseconds kBudget{250};
    static constexpr std::chrono::milliseconds kHold{5000};

    // `read` runs on the worker's thread only.
    explicit PowerWorker(Reader read, std::chrono::milliseconds budget = kBudget,
                         std::chrono::milliseconds hold = kHold);
    ~PowerWorker();
    PowerWorker(const PowerWorker&) = delete;
    PowerWorker& operator=(const PowerWorker&) = delete;

    // The reading, if it comes back within the budget (or came back late
    // since the last call); else the last one while it is within the hold;
    // else the fields read 255 and the time fields are unknown. Never waits
    // longer than the budget.
    void Read(SYSTEM_POWER_STATUS& status);

private:
    struct Shared;
    static void Work(Shared& shared);
    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds budget_;
    std::chrono::milliseconds hold_;
    bool haveLast_ = false;
    SYSTEM_POWER_STATUS last_{};
    std::chrono::steady_clock::time_point lastAt_;
};

}  // namespace kelvo
