// The power-supply folder under faults, read by the desktop's reader and
// fed tick by tick into the engine: the folder vanishing, files half
// written, a capacity of -5, 300 or text. The reading says "cannot tell"
// (255) for what makes no sense, and the monitor goes on with the outcome
// its rules give for 255.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/status_text.h"
#include "engine_fixture.h"
#include "platform/linux/sysfs_power.h"
#include "warn/warnings.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The recording platform with its power status read from a folder.
class FolderPlatform : public RecordingPlatform {
public:
    explicit FolderPlatform(std::string root) : reader_(std::move(root)) {}
    void GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) override {
        ++powerReads;
        reader_.Read(status);
    }

private:
    SysfsPower reader_;
};

class PowerFolderTest : public ::testing::Test {
protected:
    PowerFolderTest() : root(dir / "power_supply"), platform(root), engine(platform) {
        fs::create_directories(root);
        platform.MemorySettings().clear();
    }

    // Writes one attribute, with the kernel's newline unless `whole` is false.
    void Put(const std::string& supply, const std::string& attribute, const std::string& text, bool whole = true) {
        fs::create_directories(root + "/" + supply);
        std::ofstream(root + "/" + supply + "/" + attribute, std::ios::binary | std::ios::trunc)
            << text << (whole ? "\n" : "");
    }
    void Laptop(bool online, int capacity) {
        Put("AC", "type", "Mains");
        Put("AC", "online", online ? "1" : "0");
        Put("BAT0", "type", "Battery");
        Put("BAT0", "status", online ? "Charging" : "Discharging");
        Put("BAT0", "capacity", std::to_string(capacity));
    }
    SYSTEM_POWER_STATUS Read() {
        SYSTEM_POWER_STATUS s{};
        platform.GetSystemPowerStatus(s);
        return s;
    }
    TickPath TickAt(float clock) {
        platform.SetClock(clock);
        platform.ClearRecords();
        Tick(engine, report);
        return report.path;
    }
    MonitorState& S() { return engine.state; }

    TempDir dir;
    std::string root;
    FolderPlatform platform;
    Engine engine;
    TickReport report;
};

TEST_F(PowerFolderTest, ReadingsOfBrokenFiles) {
    struct Case {
        const char* name;
        std::string capacity;
        bool whole;
        int percent;
    };
    const Case cases[] = {
        {"plain", "57", true, 57},
        {"half written, no newline", "57", false, 57},
        {"half written, first digit only", "5", false, 5},
        {"negative", "-5", true, 255},
        {"above 100", "300", true, 255},
        {"101", "101", true, 255},
        {"text", "abc", true, 255},
        {"number then text", "57%", true, 255},
        {"empty", "", false, 255},
        {"only a newline", "", true, 255},
        {"two lines", "57\n58", true, 255},
        {"huge", std::string(300, '9'), true, 255},
        {"NUL", std::string("5\0", 2), true, 255},
    };
    for (const Case& c : cases) {
        Laptop(false, 0);
        Put("BAT0", "capacity", c.capacity, c.whole);
        const SYSTEM_POWER_STATUS s = Read();
        EXPECT_EQ(s.BatteryLifePercent, c.percent) << c.name;
        EXPECT_EQ(s.ACLineStatus, 0) << c.name;
    }
}

TEST_F(PowerFolderTest, HalfWrittenAndMissingLineStatus) {
    struct Case {
        const char* name;
        std::string online;  // "-" for no file
        std::string status;  // "-" for no file
        int ac;
    };
    const Case cases[] = {
        {"adapter online", "1", "Charging", 1},
        {"adapter offline", "0", "Discharging", 0},
        // An adapter that cannot tell leaves it to the battery's status.
        {"online file empty", "", "Discharging", 0},
        {"online file text", "yes", "Discharging", 0},
        {"no online file", "-", "Discharging", 0},
        {"no online file, charging", "-", "Charging", 1},
        {"online file text, status cut short", "yes", "Discharg", 255},
        {"no online file, no status", "-", "-", 255},
        {"no adapter, status cut short", "adapter-gone", "Discharg", 255},
        {"no adapter, discharging", "adapter-gone", "Discharging", 0},
        {"no adapter, no status", "adapter-gone", "-", 255},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        Laptop(false, 50);
        if (c.online == "-")
            fs::remove(root + "/AC/online");
        else if (c.online == "adapter-gone")
            fs::remove_all(root + "/AC");
        else
            Put("AC", "online", c.online, !c.online.empty());
        if (c.status == "-")
            fs::remove(root + "/BAT0/status");
        else
            Put("BAT0", "status", c.status, false);
        const SYSTEM_POWER_STATUS s = Read();
        EXPECT_EQ(s.ACLineStatus, c.ac) << c.name;
        EXPECT_EQ(s.BatteryLifePercent, 50) << c.name;
    }
}

// Thousands of supplies each claiming the most a reading may hold: the
// sums would pass any 64-bit integer. The level is "cannot tell", not a
// wrapped figure.
TEST_F(PowerFolderTest, SumsBeyondAnyBattery) {
    const std::string largest = std::to_string(std::int64_t{1} << 50);
    struct Case {
        const char* name;
        const char* now;
        const char* full;
        const char* volts;  // nullptr: energy attributes
        int batteries;
        int percent;
    };
    const Case cases[] = {
        {"energy", largest.c_str(), largest.c_str(), nullptr, 8200, 255},
        {"charge, too much to convert", largest.c_str(), largest.c_str(), "12000000", 8200, 255},
        {"many ordinary batteries", "25000000", "50000000", nullptr, 8200, 50},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        Put("AC", "type", "Mains");
        Put("AC", "online", "0");
        // One battery folder, linked into the class folder under many names
        // as the kernel links its devices there.
        const std::string kind = c.volts ? "charge" : "energy";
        Put("pack", "type", "Battery");
        Put("pack", kind + "_now", c.now);
        Put("pack", kind + "_full", c.full);
        if (c.volts) Put("pack", "voltage_min_design", c.volts);
        for (int i = 1; i < c.batteries; ++i)
            fs::create_directory_symlink("pack", root + "/BAT" + std::to_string(i));
        const SYSTEM_POWER_STATUS s = Read();
        EXPECT_EQ(s.BatteryLifePercent, c.percent) << c.name;
        EXPECT_EQ(s.ACLineStatus, 0) << c.name;
    }
}

// A FIFO or a folder where an attribute should be: "cannot tell" at once
// (a FIFO without a writer would block a plain read for ever), and the
// real file is read as soon as it is back.
TEST_F(PowerFolderTest, OddFilesInPlaceOfAttributes) {
    struct Case {
        const char* name;
        const char* supply;
        const char* attribute;
        bool fifo;  // else a folder
        int ac, percent;
    };
    const Case cases[] = {
        {"FIFO for the level", "BAT0", "capacity", true, 0, 255},
        {"folder for the level", "BAT0", "capacity", false, 0, 255},
        {"FIFO for online", "AC", "online", true, 0, 57},  // the battery's status tells
        {"FIFO for the type", "BAT0", "type", true, 1, 255},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        Laptop(false, 57);
        const std::string path = root + "/" + c.supply + "/" + c.attribute;
        fs::remove(path);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_directory(path);
        SYSTEM_POWER_STATUS s = Read();
        EXPECT_EQ(s.ACLineStatus, c.ac) << c.name;
        EXPECT_EQ(s.BatteryLifePercent, c.percent) << c.name;
        fs::remove_all(path);
        Laptop(false, 57);
        s = Read();
        EXPECT_EQ(s.ACLineStatus, 0) << c.name;
        EXPECT_EQ(s.BatteryLifePercent, 57) << c.name;
    }
}

TEST_F(PowerFolderTest, FolderVanishing) {
    Laptop(false, 50);
    EXPECT_EQ(Read().ACLineStatus, 0);
    fs::remove_all(root + "/BAT0");  // the battery is pulled: a desk machine
    SYSTEM_POWER_STATUS s = Read();
    EXPECT_EQ(s.ACLineStatus, 1);
    EXPECT_EQ(s.BatteryLifePercent, 255);
    fs::remove_all(root);  // the whole class folder is gone
    s = Read();
    EXPECT_EQ(s.ACLineStatus, 255);
    EXPECT_EQ(s.BatteryLifePercent, 255);
}

// A discharge with glitches read from the folder, through the tick.
TEST_F(PowerFolderTest, GlitchesThroughTheMonitor) {
    S().Talk = kTrue;
    platform.SaveSetting("kelvo", "BATTERY", "Talk", "True");
    InitMonitor(engine);
    DisplayIcon(engine);

    float clock = 30000;
    int percent = 80;
    // One percent a minute, ticks a second apart.
    auto run = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            if (static_cast<int>(clock) % 60 == 0) Put("BAT0", "capacity", std::to_string(--percent));
            TickAt(clock++);
            ASSERT_GE(S().Remaining, 0);
            const std::int16_t m = RemainingMinutes(S());
            ASSERT_TRUE(m >= -2 && m <= 299);
        }
    };
    Laptop(false, percent);
    run(600);
    const std::int32_t steady = S().Remaining;
    ASSERT_GT(steady, 0);
    EXPECT_EQ(RemainingMinutes(S()), steady / 60);

    // A level that cannot be read is 255, which enters the history and,
    // with an estimate in force, is estimated like any level: 255 percent
    // at the average rate, shown with ???%, counting down. A line status
    // that cannot be read is a source of its own: no estimate, no count-down.
    const std::string levelTip = TimeText(60 * 255) + "(???%)";
    struct Glitch {
        const char* name;
        std::function<void()> make;
        TickPath path;        // of the first tick that reads it
        std::string tip;      // shown then
        TickPath afterwards;  // of the ticks while it lasts
    };
    const Glitch glitches[] = {
        {"capacity -5", [&] { Put("BAT0", "capacity", "-5"); }, TickPath::Point, levelTip, TickPath::Countdown},
        {"capacity 300", [&] { Put("BAT0", "capacity", "300"); }, TickPath::Point, levelTip, TickPath::Countdown},
        {"capacity text", [&] { Put("BAT0", "capacity", "full"); }, TickPath::Point, levelTip, TickPath::Countdown},
        {"capacity half written", [&] { Put("BAT0", "capacity", "", false); }, TickPath::Point, levelTip,
         TickPath::Countdown},
        {"folder gone", [&] { fs::remove_all(root); }, TickPath::Source, "Kelvo非対応", TickPath::None},
    };
    for (const Glitch& g : glitches) {
        SCOPED_TRACE(g.name);
        g.make();
        EXPECT_EQ(TickAt(clock++), g.path);
        EXPECT_EQ(report.tip, g.tip);
        EXPECT_EQ(S().Percent[0], 255);
        // It lasts ten seconds.
        for (int i = 0; i < 10; ++i) {
            const TickPath p = TickAt(clock++);
            EXPECT_EQ(TickPathName(p), std::string(TickPathName(g.afterwards)));
            EXPECT_LE(S().Remaining, 360 * 255);
        }
        EXPECT_TRUE(platform.sounds.empty());
        // Back to the battery as it was: the next tick records it, and the
        // estimate is right at once, from the rates the glitch did not touch
        // (an interval to or from 255 is no rate the estimator accepts).
        fs::remove_all(root);
        Laptop(false, percent);
        TickAt(clock++);
        EXPECT_TRUE(platform.sounds.empty()) << "no sound for the return from a glitch";
        EXPECT_EQ(report.tip, TimeText(S().Remaining) + "(" + std::to_string(percent) + "%)");
        EXPECT_NEAR(S().Remaining, 60 * percent, 60);
        run(600);
        EXPECT_NEAR(S().Remaining, 60 * percent, 60);
    }
    EXPECT_EQ(S().AlarmFlags.PlayedBattery, kTrue);
}

}  // namespace
}  // namespace kelvo
