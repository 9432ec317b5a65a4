// A power-supply reading that takes seconds (slow embedded-controller
// firmware): the user-interface thread waits a quarter of a second at most,
// goes on with the last reading while it is recent and reads "cannot tell"
// once it is not, and a later tick picks the real value up. Ticks keep their
// order and their one-a-second pace throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/power_worker.h"

namespace kelvo {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A battery whose reading takes `delay` each time, and reports how many
// readings have begun.
struct SlowBattery {
    std::atomic<int> delayMs{0};
    std::atomic<int> readings{0};
    std::atomic<std::uint8_t> percent{84};
    PowerWorker::Reader Reader() {
        return [this](SYSTEM_POWER_STATUS& s) {
            ++readings;
            std::this_thread::sleep_for(milliseconds(delayMs.load()));
            s.ACLineStatus = 0;
            s.BatteryLifePercent = percent;
        };
    }
};

struct Reading {
    int acLine, percent;
    double waited;  // seconds the caller was held
};

Reading ReadOnce(PowerWorker& worker) {
    SYSTEM_POWER_STATUS s{};
    const auto start = Clock::now();
    worker.Read(s);
    return {s.ACLineStatus, s.BatteryLifePercent, std::chrono::duration<double>(Clock::now() - start).count()};
}

TEST(SlowPower, FastReadingsArriveOnTheirOwnTick) {
    SlowBattery battery;
    PowerWorker worker(battery.Reader());
    for (std::uint8_t p : {84, 83, 82}) {
        battery.percent = p;
        const Reading r = ReadOnce(worker);
        EXPECT_EQ(r.acLine, 0);
        EXPECT_EQ(r.percent, p);
    }
}

TEST(SlowPower, AStuckReadingGivesTheLastOneThenUnknownThenTheRealValue) {
    SlowBattery battery;
    PowerWorker worker(battery.Reader(), PowerWorker::kBudget, milliseconds(1000));
    EXPECT_EQ(ReadOnce(worker).percent, 84);
    // Seconds for one reading, from the second tick on.
    battery.delayMs = 2500;
    battery.percent = 83;
    const Reading slow = ReadOnce(worker);
    EXPECT_EQ(slow.acLine, 0);
    EXPECT_EQ(slow.percent, 84);  // the last reading, still recent
    EXPECT_LT(slow.waited, 1.0);  // within the tick, not the 2.5 s
    // One second on: the last reading is older than the hold, so the tick
    // cannot tell; and no second reading is piled onto the stuck one.
    std::this_thread::sleep_for(milliseconds(1000));
    const Reading waiting = ReadOnce(worker);
    EXPECT_EQ(waiting.acLine, 255);
    EXPECT_EQ(waiting.percent, 255);
    EXPECT_LT(waiting.waited, 0.1);
    EXPECT_EQ(battery.readings, 2);
    // Once it is back, a tick takes it; then readings go on as before.
    std::this_thread::sleep_for(milliseconds(2000));
    battery.delayMs = 0;
    EXPECT_EQ(ReadOnce(worker).percent, 83);
    battery.percent = 82;
    EXPECT_EQ(ReadOnce(worker).percent, 82);
}

// A driver that is always a little too slow: every tick still has a real
// reading (the one the tick before asked for), never "cannot tell", which
// the monitor would take for a change of power source.
TEST(SlowPower, ReadingsSlowerThanTheBudgetNeverReadAsUnknown) {
    SlowBattery battery;
    battery.delayMs = 400;
    PowerWorker worker(battery.Reader());
    EXPECT_EQ(ReadOnce(worker).percent, 255);  // nothing read yet
    for (int tick = 0; tick < 5; ++tick) {
        std::this_thread::sleep_for(milliseconds(750));
        battery.percent = static_cast<std::uint8_t>(80 - tick);
        const Reading r = ReadOnce(worker);
        EXPECT_EQ(r.acLine, 0) << "tick " << tick;
        EXPECT_NE(r.percent, 255) << "tick " << tick;
        EXPECT_LT(r.waited, 1.0);
    }
    // A reading is asked for on every tick, not on every other one.
    EXPECT_GE(battery.readings, 6);
}

TEST(SlowPower, AReadingThatNeverEndsCostsNoMoreThanTheBudget) {
    // The owner goes while the reading still hangs: nothing waits for it.
    auto battery = std::make_shared<SlowBattery>();
    battery->delayMs = 3000;
    const auto start = Clock::now();
    {
        PowerWorker worker([battery](SYSTEM_POWER_STATUS& s) { battery->Reader()(s); });
        EXPECT_EQ(ReadOnce(worker).percent, 255);
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
}

}  // namespace
}  // namespace kelvo
