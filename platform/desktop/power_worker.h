// The power status read on a thread of its own, with a deadline per tick.
//
// Slow embedded-controller firmware can take seconds over one attribute,
// and the user-interface thread must not wait that long: a reading that has
// not come back within the budget gives "cannot tell" (255) for this tick,
// and the next tick takes the late reading as it came back. One reading is
// in flight at a time, so a hung one costs a thread, never a pile of them.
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

    // `read` runs on the worker's thread only.
    explicit PowerWorker(Reader read, std::chrono::milliseconds budget = kBudget);
    ~PowerWorker();
    PowerWorker(const PowerWorker&) = delete;
    PowerWorker& operator=(const PowerWorker&) = delete;

    // The reading, if it comes back within the budget (or came back late
    // since the last call); else the fields read 255 and the time fields
    // are unknown. Never waits longer than the budget.
    void Read(SYSTEM_POWER_STATUS& status);

private:
    struct Shared;
    static void Work(Shared& shared);
    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds budget_;
};

}  // namespace kelvo
