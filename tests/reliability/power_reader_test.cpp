// The power reading on the event loop's own thread: a quick reading wakes
// no other thread; one the kernel holds up hands the loop to the watchdog,
// which serves the other events (and the ticks, with the held reading)
// until the reading comes back and the loop is handed back.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/event_loop.h"
#include "platform/linux/power_reader.h"

namespace kelvo {
namespace {

using std::chrono::milliseconds;

// A battery whose reading can be made to wait until the test lets it go.
struct Battery {
    std::mutex mutex;
    std::condition_variable released;
    bool stuck = false;
    std::atomic<int> percent{84};
    std::atomic<int> readings{0};
    PowerReader::Reader Reader() {
        return [this](SYSTEM_POWER_STATUS& s) {
            ++readings;
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [this] { return !stuck; });
            s.ACLineStatus = 0;
            s.BatteryLifePercent = static_cast<std::uint8_t>(percent.load());
        };
    }
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex);
        stuck = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stuck = false;
        }
        released.notify_all();
    }
};

int Percent(PowerReader& reader) {
    SYSTEM_POWER_STATUS s{};
    reader.Read(s);
    return s.BatteryLifePercent;
}

TEST(PowerReader, QuickReadingsAreTakenWithoutTheWatchdog) {
    EventLoop loop;
    Battery battery;
    PowerReader reader(loop, battery.Reader());
    for (int p : {84, 83, 82}) {
        battery.percent = p;
        EXPECT_EQ(Percent(reader), p);
    }
    EXPECT_EQ(reader.Takeovers(), 0);
    EXPECT_EQ(battery.readings, 3);
}

// The table: how long the last reading may stand in, and what a tick served
// while the reading is stuck then sees.
struct StuckCase {
    const char* name;
    milliseconds hold;
    int heldPercent;  // what a tick sees meanwhile
};

class StuckReading : public testing::TestWithParam<StuckCase> {};

TEST_P(StuckReading, TheLoopGoesOnElsewhereAndComesBack) {
    const StuckCase c = GetParam();
    EventLoop loop;
    Battery battery;
    PowerReader reader(loop, battery.Reader(), milliseconds(20), c.hold);
    EXPECT_EQ(Percent(reader), 84);

    const std::thread::id home = std::this_thread::get_id();
    std::thread::id servedOn, resumedOn;
    int served = -1, fresh = -1, nestedReadings = -1;
    loop.After(milliseconds(0), [&] {
        // Another event, due while this one's reading is stuck.
        loop.After(milliseconds(0), [&] {
            servedOn = std::this_thread::get_id();
            served = Percent(reader);
            nestedReadings = battery.readings;  // none piled onto the stuck one
            battery.Release();
        });
        battery.Hold();
        battery.percent = 83;
        fresh = Percent(reader);
        resumedOn = std::this_thread::get_id();
        loop.Quit();
    });
    loop.Run();

    EXPECT_NE(servedOn, home);
    EXPECT_EQ(served, c.heldPercent);
    EXPECT_EQ(nestedReadings, 2);
    EXPECT_EQ(fresh, 83);
    EXPECT_EQ(resumedOn, home);
    EXPECT_EQ(reader.Takeovers(), 1);
    // Quick again: read at home, the watchdog left sleeping.
    battery.percent = 82;
    EXPECT_EQ(Percent(reader), 82);
    EXPECT_EQ(reader.Takeovers(), 1);
}

INSTANTIATE_TEST_SUITE_P(Holds, StuckReading,
                         testing::Values(StuckCase{"LastReadingStandsIn", milliseconds(60000), 84},
                                         StuckCase{"TooOldReadsCannotTell", milliseconds(0), 255}),
                         [](const testing::TestParamInfo<StuckCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo
