/*
 * Drives CheckWarnings, PowerSourceSound and whole ticks against a recording platform, then
 * compares the sounds, form loads and latches that result. Check writes the remaining seconds
 * straight into the state, so the warning tests need no battery readings. The latches live in that
 * state and carry over from one Check to the next, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "warn/warnings.h"

namespace kelvo {
namespace {

using testing::EngineTest;

class WarningsTest : public EngineTest {
protected:
    void On(bool talk, bool window) {
        S().Talk = talk ? kTrue : kFalse;
        S().Window = window ? kTrue : kFalse;
    }
    void Check(std::int32_t remaining) {
        S().Remaining = remaining;
        CheckWarnings(engine);
    }
    // Shows each latch as its number or a dash: "51530" means all three are set, "--30" only the
    // thirty-minute one.
    std::string Flags() {
        const AlarmLatches& f = S().AlarmFlags;
        return std::string(f.Warned5 ? "5" : "-") + (f.Warned15 ? "15" : "-") + (f.Warned30 ? "30" : "-");
    }
};

TEST_F(WarningsTest, OneCallGivesTheMostUrgentWarningOnly) {
    struct Case {
        std::int32_t remaining;
        const char* sound;  // nullptr: none
        const char* latches;
    };
    // Bands include their upper end: 300 gives the five-minute warning, 301 the fifteen-minute
    // one, 1801 none. The less urgent latches are set along with the urgent one, so 300 sets all
    // three with a single sound.
    const Case cases[] = {
        {300, "05MIN.WAV", "51530"}, {1, "05MIN.WAV", "51530"},   {301, "15MIN.WAV", "-1530"},
        {900, "15MIN.WAV", "-1530"}, {1000, "30MIN.WAV", "--30"}, {1800, "30MIN.WAV", "--30"},
        {1801, nullptr, "---"},      {0, nullptr, "---"},
    };
    for (const Case& c : cases) {
        // Without this, the latches set by the row before would silence this one.
        S().AlarmFlags = {};
        platform.ClearRecords();
        On(true, false);
        Check(c.remaining);
        if (c.sound != nullptr) {
            ASSERT_EQ(platform.sounds.size(), 1u) << c.remaining;
            EXPECT_EQ(platform.sounds[0], c.sound);
        } else {
            EXPECT_TRUE(platform.sounds.empty()) << c.remaining;
        }
        EXPECT_EQ(Flags(), c.latches) << c.remaining;
    }
}

// A latch clears at a higher figure than the one that sets it: 300 and 600 for five minutes, 900
// and 1200 for fifteen, 1800 and 2400 for thirty. An estimate wavering in between repeats nothing.
TEST_F(WarningsTest, LatchesReArmAtTheirOwnThresholds) {
    On(true, false);
    Check(300);
    for (std::int32_t r : {301, 450, 599})
        Check(r);
    EXPECT_EQ(platform.sounds.size(), 1u);
    Check(600);
    EXPECT_EQ(Flags(), "-1530");
    Check(300);
    ASSERT_EQ(platform.sounds.size(), 2u);
    EXPECT_EQ(platform.sounds[1], "05MIN.WAV");
    Check(1199);
    EXPECT_EQ(Flags(), "-1530");
    Check(1200);
    Check(2399);
    EXPECT_EQ(Flags(), "--30");
    Check(2400);
    EXPECT_EQ(Flags(), "---");
    Check(0);  // no estimate clears nothing and warns of nothing
    EXPECT_EQ(Flags(), "---");
}

TEST_F(WarningsTest, SoundThenWindowByTheSettings) {
    struct Case {
        bool talk, window;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, true, {"sound 30MIN.WAV", "load frm30min"}},
        {true, false, {"sound 30MIN.WAV"}},
        {false, true, {"load frm30min"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        S().AlarmFlags = {};
        platform.ClearRecords();
        On(c.talk, c.window);
        Check(1500);
        EXPECT_EQ(platform.calls, c.calls);
        EXPECT_EQ(Flags(), "--30");  // latched with or without a sound or window
    }
}

TEST_F(WarningsTest, FailedSoundStillOpensTheWindowAndKeepsTheLatch) {
    On(true, true);
    platform.failSounds = err::kFileNotFound;
    Check(800);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"sound 15MIN.WAV", "load frm15min"}));
    EXPECT_EQ(Flags(), "-1530");
    platform.failFormLoads = true;
    // The five-minute latch is set even though both its sound and its form load fail.
    Check(200);
    EXPECT_EQ(Flags(), "51530");
}

TEST_F(WarningsTest, PowerSourceSoundsOncePerArrival) {
    struct Case {
        std::vector<std::uint8_t> sources;
        std::vector<std::string> sounds;
    };
    // 255 makes no sound and does not replace the last source heard, so 0, 255, 0 sounds once
    // while 0, 1, 0 sounds three times.
    const Case cases[] = {
        {{0, 1, 0}, {"BATTERY.WAV", "ACPOWER.WAV", "BATTERY.WAV"}},
        {{0, 255, 0}, {"BATTERY.WAV"}},
        {{255, 1}, {"ACPOWER.WAV"}},
        {{1, 255, 1, 0, 255, 1}, {"ACPOWER.WAV", "BATTERY.WAV", "ACPOWER.WAV"}},
    };
    for (const Case& c : cases) {
        RecordingPlatform p;
        p.SaveSetting("kelvo", "BATTERY", "Talk", "True");
        Engine e(p);
        InitMonitor(e);
        for (std::uint8_t source : c.sources) {
            p.SetPower(source, 50);
            Tick(e);
        }
        EXPECT_EQ(p.sounds, c.sounds);
    }
}

TEST_F(WarningsTest, WarningLatchesSurviveASpellOnACPower) {
    On(true, false);
    Check(1000);
    S().LastACLine = 1;
    PowerSourceSound(engine);
    S().LastACLine = 0;
    Check(1500);  // back on battery, never seen at 2400 or above
    EXPECT_EQ(platform.sounds, (std::vector<std::string>{"30MIN.WAV", "ACPOWER.WAV"}));
}

}  // namespace
}  // namespace kelvo
