// The clock as a real desktop has it: it wraps at midnight, jumps forward
// over a suspend, moves an hour back or forth when daylight saving changes,
// and a long synchronous sound holds ticks back. Each case shows what the
// estimate and the log make of it; none may crash or go negative.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/status_text.h"
#include "engine_fixture.h"
#include "log/log_file.h"
#include "warn/warnings.h"

namespace kelvo {
namespace {

using testing::ReadFile;
using testing::TempDir;

// What one tick showed.
struct Shown {
    TickPath path;
    std::int32_t remaining;
    std::int16_t minutes;
    std::string tip;
    bool operator==(const Shown&) const = default;
};

// The recording platform whose sounds take time: the clock moves on while
// one plays, as it does for a synchronous sound on the desktop.
class SlowSoundPlatform : public RecordingPlatform {
public:
    float soundSeconds = 0;
    void PlaySoundA(std::string_view name) override {
        RecordingPlatform::PlaySoundA(name);
        SetClock(Timer() + soundSeconds);
        held += soundSeconds;
    }
    float held = 0;
};

// A monitor with logging on, ticked with any clock readings.
class Clocked {
public:
    explicit Clocked(const std::string& logFile, bool talk = false) : engine(platform) {
        platform.SaveSetting("kelvo", "BATTERY", "Talk", talk ? "True" : "False");
        InitMonitor(engine);
        DisplayIcon(engine);
        engine.state.LogFile = logFile;
    }
    Shown Tick(float clock, std::uint8_t ac, std::uint8_t percent) {
        platform.SetPower(ac, percent);
        platform.SetClock(clock);
        platform.ClearRecords();
        kelvo::Tick(engine, report);
        const Shown s{report.path, engine.state.Remaining, RemainingMinutes(engine.state), report.tip};
        EXPECT_GE(s.remaining, 0);
        EXPECT_GE(s.minutes, -2);
        EXPECT_LE(s.minutes, 299);
        return s;
    }
    void StartLogAt(float clock) {
        platform.SetClock(clock);
        ASSERT_EQ(StartLog(engine), 0);
        WriteLog(engine);
    }
    // The elapsed column of every data line.
    std::vector<long> Elapsed() const {
        std::vector<long> out;
        std::istringstream in(ReadFile(engine.state.LogFile));
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            if (++n > 2) out.push_back(std::stol(line.substr(line.find(',') + 1)));
        return out;
    }
    SlowSoundPlatform platform;
    Engine engine;
    TickReport report;
};

// A steady discharge: one percent every `perPercent` seconds, one tick a
// second from `start` (wrapping at midnight), `count` ticks.
std::vector<Shown> Discharge(Clocked& m, double start, int count, int perPercent = 60, int from = 90) {
    std::vector<Shown> shown;
    for (int i = 0; i < count; ++i) {
        double clock = start + i;
        while (clock >= 86400)
            clock -= 86400;
        shown.push_back(m.Tick(static_cast<float>(clock), 0, static_cast<std::uint8_t>(from - i / perPercent)));
    }
    return shown;
}

TEST(ClockTest, MidnightChangesNothingButTheClock) {
    TempDir dir;
    // The same hour of discharge, once across midnight and once at noon.
    Clocked night(dir / "night.log"), noon(dir / "noon.log");
    night.Tick(86400 - 1800, 0, 90);
    noon.Tick(43200 - 1800, 0, 90);
    night.StartLogAt(86400 - 1800);
    noon.StartLogAt(43200 - 1800);
    const auto a = Discharge(night, 86400 - 1799, 3600);
    const auto b = Discharge(noon, 43200 - 1799, 3600);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "tick " << i;
    EXPECT_GT(a.back().remaining, 0);
    // The logs are the same byte for byte: elapsed time runs on past midnight.
    EXPECT_EQ(ReadFile(dir / "night.log"), ReadFile(dir / "noon.log"));
    EXPECT_EQ(night.Elapsed().back(), noon.Elapsed().back());
    EXPECT_GT(night.Elapsed().back(), 1800);
}

TEST(ClockTest, LastHalfSecondOfTheDay) {
    TempDir dir;
    Clocked m(dir / "k.log");
    m.Tick(86300, 0, 80);
    m.Tick(86340, 0, 79);
    m.Tick(86399.6f, 0, 78);  // stored as 86400
    EXPECT_EQ(m.engine.state.Stamp[1], 86400);
    const Shown s = m.Tick(59.6f, 0, 77);
    EXPECT_EQ(m.engine.state.Stamp[1], 60);
    // Intervals of 40, 60 and 60 seconds: the average over three is 53.3 s.
    EXPECT_EQ(s.path, TickPath::Point);
    EXPECT_NEAR(m.engine.state.Rate[0], 160.0 / 3, 0.01);
}

TEST(ClockTest, SuspendAndResume) {
    TempDir dir;
    Clocked m(dir / "k.log");
    Discharge(m, 3600, 600);  // ten points, 60 s/%
    m.StartLogAt(4199);
    const Shown before = m.Tick(4200, 0, 80);
    ASSERT_EQ(before.remaining, 60 * 80);

    // A short suspend (ten minutes) with the level unchanged: the tick after
    // it only counts down by one; the estimate is ten minutes stale...
    const Shown stale = m.Tick(4800, 0, 80);
    EXPECT_EQ(stale.path, TickPath::Countdown);
    EXPECT_EQ(stale.remaining, before.remaining - 1);
    // ...until the next change point, which recomputes it; the 660-second
    // interval over the suspend is no rate the estimator accepts.
    const Shown fresh = m.Tick(4860, 0, 79);
    EXPECT_EQ(fresh.path, TickPath::Point);
    EXPECT_EQ(fresh.remaining, 60 * 79);

    // A long suspend (eight hours) in which two percent went.
    const Shown resumed = m.Tick(4860 + 8 * 3600, 0, 77);
    EXPECT_EQ(resumed.path, TickPath::Point);
    EXPECT_EQ(resumed.remaining, 60 * 77);
    // The log shows the real time since the start, suspend included.
    EXPECT_EQ(m.Elapsed().back(), 4860 + 8 * 3600 - 4199);

    // A suspend of 25 hours: the elapsed column shows the remainder of a day.
    m.Tick(4860 + 8 * 3600 + 25 * 3600 - 86400, 0, 70);
    EXPECT_EQ(m.Elapsed().back(), 4860 + 8 * 3600 + 3600 - 4199);
    EXPECT_GT(m.engine.state.Remaining, 0);
}

TEST(ClockTest, DaylightSavingBackAndForth) {
    TempDir dir;
    Clocked m(dir / "k.log");
    Discharge(m, 6300, 870);  // 01:45 to 01:59:30, 60 s/%, the newest point at 76%
    m.StartLogAt(7169);
    ASSERT_GT(m.engine.state.Remaining, 0);

    // At 02:00 summer time the clock goes back to 01:00 (here half a minute
    // before the next point). The tick goes on counting down.
    Shown s = m.Tick(7170 - 3600, 0, 76);
    EXPECT_EQ(s.path, TickPath::Countdown);
    // The next point comes a real minute after the one before but reads 23
    // hours after it: that interval is no rate, the others still are.
    s = m.Tick(7200 - 3600, 0, 75);
    EXPECT_EQ(s.path, TickPath::Point);
    EXPECT_EQ(s.remaining, 60 * 75);
    // The log's elapsed column comes out negative and has a day added.
    EXPECT_EQ(m.Elapsed().back(), 3600 - 7169 + 86400);

    // And forward again: the next point reads an hour too late.
    s = m.Tick(7260, 0, 74);
    EXPECT_EQ(s.path, TickPath::Point);
    EXPECT_EQ(s.remaining, 60 * 74);
    EXPECT_EQ(m.Elapsed().back(), 7260 - 7169);
    for (long e : m.Elapsed()) {
        EXPECT_GE(e, 0);
        EXPECT_LE(e, 86400);
    }
}

TEST(ClockTest, LongSoundHoldsTicksBack) {
    TempDir dir;
    Clocked m(dir / "k.log", /*talk=*/true);
    m.platform.soundSeconds = 20;
    // 40 s/%: from 50% the estimate crosses 1800 s (the 30-minute warning)
    // a few ticks after the point at 45%.
    float clock = 10000;
    std::uint8_t percent = 50;
    Shown s{};
    while (!(m.platform.sounds.size() == 1 && m.platform.sounds[0] == "30MIN.WAV")) {
        clock = m.platform.Timer() + 1;  // the next tick comes one second after the last one ended
        if (static_cast<long>(clock - 10000) % 40 == 0) --percent;
        s = m.Tick(clock, 0, percent);
        ASSERT_LT(clock, 20000);
    }
    ASSERT_EQ(s.remaining, 1800);
    // The sound took 20 s, but the count-down goes on from where it was:
    // one second per tick that runs, none for the ticks held back.
    const float afterSound = m.platform.Timer();
    EXPECT_FLOAT_EQ(afterSound, clock + 20);
    s = m.Tick(afterSound + 1, 0, percent);
    EXPECT_EQ(s.path, TickPath::Countdown);
    EXPECT_EQ(s.remaining, 1799);
    // The next change point puts the estimate right again.
    while (s.path != TickPath::Point)
        s = m.Tick(m.platform.Timer() + 1, 0, static_cast<std::uint8_t>(percent - 1));
    EXPECT_EQ(s.remaining, static_cast<std::int32_t>(m.engine.state.Rate[0] * (percent - 1) + 0.5f));
}

}  // namespace
}  // namespace kelvo
