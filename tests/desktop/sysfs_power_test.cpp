// The power-supply reader on fake class folders laid out like the kernel's.
#include "platform/desktop/sysfs_power.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

// Counts every allocation of the test program, so a test can see that a
// steady read allocates nothing.
namespace {
std::size_t allocations = 0;
}
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The pair above is malloc-based on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// supply name -> attribute -> contents (written with a trailing newline,
// as the kernel does, unless the contents start with '!')
using Tree = std::map<std::string, std::map<std::string, std::string>>;

class FakeTree {
public:
    explicit FakeTree(const Tree& tree) {
        root_ = fs::temp_directory_path() /
                ("kelvo-sysfs-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const auto& [supply, attributes] : tree) {
            fs::create_directories(root_ / supply);
            for (const auto& [name, text] : attributes) {
                std::ofstream out(root_ / supply / name, std::ios::binary);
                if (!text.empty() && text[0] == '!')
                    out << text.substr(1);
                else
                    out << text << '\n';
            }
        }
    }
    ~FakeTree() { fs::remove_all(root_); }
    std::string Root() const { return root_.string(); }
    fs::path Path() const { return root_; }

private:
    static inline int next_ = 0;
    fs::path root_;
};

struct Case {
    const char* name;
    Tree tree;
    int ac;
    int percent;
};

const std::map<std::string, std::string> kAcOnline = {{"type", "Mains"}, {"online", "1"}};
const std::map<std::string, std::string> kAcOffline = {{"type", "Mains"}, {"online", "0"}};

std::map<std::string, std::string> EnergyBattery(const char* now, const char* full,
                                                 const char* status) {
    return {{"type", "Battery"},   {"present", "1"}, {"status", status},
            {"energy_now", now},   {"energy_full", full}, {"capacity", "1"}};
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"one battery on battery", {{"AC", kAcOffline}, {"BAT0", EnergyBattery("42000000", "50000000", "Discharging")}}, 0, 84},
        {"one battery charging", {{"AC", kAcOnline}, {"BAT0", EnergyBattery("25000000", "50000000", "Charging")}}, 1, 50},
        {"two batteries summed by energy",
         {{"AC", kAcOffline},
          {"BAT0", EnergyBattery("10000000", "20000000", "Discharging")},
          {"BAT1", EnergyBattery("60000000", "60000000", "Unknown")}},
         0, 88},
        {"charge pair only",
         {{"ADP1", kAcOffline},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"charge_now", "3000000"}, {"charge_full", "4000000"}}}},
         0, 75},
        {"capacity only",
         {{"ACAD", kAcOnline}, {"BAT1", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}},
         1, 100},
        {"two batteries of different kinds averaged",
         {{"AC", kAcOffline},
          {"BAT0", {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "40"}}},
          {"BAT1", {{"type", "Battery"}, {"capacity", "76"}}}},
         0, 51},
        {"mains offline, USB-C online",
         {{"AC", kAcOffline},
          {"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}},
          {"BAT0", EnergyBattery("1", "2", "Charging")}},
         1, 50},
        {"USB_PD type counts as an adapter",
         {{"usb", {{"type", "USB_PD"}, {"online", "0"}}}, {"BAT0", EnergyBattery("1", "4", "Discharging")}},
         0, 25},
        {"no adapter, status Discharging",
         {{"BAT0", EnergyBattery("33", "100", "Discharging")}}, 0, 33},
        {"no adapter, status Not charging",
         {{"BAT0", EnergyBattery("80", "100", "Not charging")}}, 1, 80},
        {"no adapter, status Unknown", {{"BAT0", EnergyBattery("80", "100", "Unknown")}}, 255, 80},
        {"no battery at all", {{"AC", kAcOnline}}, 1, 255},
        {"empty folder", {}, 1, 255},
        {"mouse battery is not ours",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}, {"status", "Discharging"}}}},
         1, 255},
        {"absent battery slot is skipped",
         {{"AC", kAcOffline},
          {"BAT0", EnergyBattery("5", "10", "Discharging")},
          {"BAT1", {{"type", "Battery"}, {"present", "0"}}}},
         0, 50},
        {"level above full is capped", {{"AC", kAcOnline}, {"BAT0", EnergyBattery("51000", "50000", "Full")}}, 1, 100},
        {"garbage numbers",
         {{"AC", {{"type", "Mains"}, {"online", "yes"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "12abc"}, {"energy_full", "-"}, {"capacity", "250"}}}},
         255, 255},
        {"binary junk and empty files",
         {{"AC", {{"type", "Mains"}, {"online", "!"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "!\x01\x02\xff"}, {"energy_now", "!"}, {"energy_full", "!\xff\xfe"}}}},
         255, 255},
        {"zero full energy falls back to capacity", {{"AC", kAcOffline}, {"BAT0", EnergyBattery("0", "0", "Discharging")}}, 0, 1},
        {"zero full energy and nothing else", {{"AC", kAcOffline}, {"BAT0", {{"type", "Battery"}, {"energy_now", "0"}, {"energy_full", "0"}}}}, 0, 255},
        {"missing files",
         {{"AC", {{"type", "Mains"}}}, {"BAT0", {{"type", "Battery"}}}, {"weird", {{"uevent", "x"}}}},
         255, 255},
        {"online adapter wins over an unreadable one",
         {{"AC", {{"type", "Mains"}}}, {"USB", {{"type", "USB"}, {"online", "1"}}}, {"BAT0", EnergyBattery("9", "10", "Charging")}},
         1, 90},
    };
    return cases;
}

TEST(SysfsPower, ReadsFixtureFolders) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        FakeTree tree(c.tree);
        SysfsPower reader(tree.Root());
        SYSTEM_POWER_STATUS status;
        reader.Read(status);
        EXPECT_EQ(status.ACLineStatus, c.ac);
        EXPECT_EQ(status.BatteryLifePercent, c.percent);
        // Reading again gives the same: nothing is kept from call to call.
        SYSTEM_POWER_STATUS again;
        reader.Read(again);
        EXPECT_EQ(again.ACLineStatus, status.ACLineStatus);
        EXPECT_EQ(again.BatteryLifePercent, status.BatteryLifePercent);
    }
}

TEST(SysfsPower, MissingRootCannotTell) {
    SysfsPower reader("/nonexistent/kelvo/power_supply");
    SYSTEM_POWER_STATUS status;
    reader.Read(status);
    EXPECT_EQ(status.ACLineStatus, 255);
    EXPECT_EQ(status.BatteryLifePercent, 255);
}

TEST(SysfsPower, FollowsChangesBetweenReads) {
    FakeTree tree({{"AC", kAcOffline}, {"BAT0", EnergyBattery("50", "100", "Discharging")}});
    SysfsPower reader(tree.Root());
    SYSTEM_POWER_STATUS status;
    reader.Read(status);
    EXPECT_EQ(status.ACLineStatus, 0);
    EXPECT_EQ(status.BatteryLifePercent, 50);

    std::ofstream(tree.Path() / "AC" / "online") << "1\n";
    std::ofstream(tree.Path() / "BAT0" / "energy_now") << "49\n";
    reader.Read(status);
    EXPECT_EQ(status.ACLineStatus, 1);
    EXPECT_EQ(status.BatteryLifePercent, 49);

    // A battery pulled out while running.
    fs::remove_all(tree.Path() / "BAT0");
    reader.Read(status);
    EXPECT_EQ(status.ACLineStatus, 1);
    EXPECT_EQ(status.BatteryLifePercent, 255);
}

TEST(SysfsPower, ManySuppliesNeedSeveralDirectoryReads) {
    Tree t;
    for (int i = 0; i < 300; ++i)
        t["port-with-a-rather-long-name-" + std::to_string(i)] = {{"type", "USB"}, {"online", "0"}};
    t["zz-last-adapter"] = kAcOnline;
    t["BAT0"] = EnergyBattery("1", "3", "Charging");
    FakeTree tree(t);
    SysfsPower reader(tree.Root());
    SYSTEM_POWER_STATUS status;
    reader.Read(status);
    EXPECT_EQ(status.ACLineStatus, 1);
    EXPECT_EQ(status.BatteryLifePercent, 33);
}

TEST(SysfsPower, ReadingAllocatesNothing) {
    FakeTree tree({{"AC", kAcOffline},
                   {"BAT0", EnergyBattery("42000000", "50000000", "Discharging")},
                   {"BAT1", {{"type", "Battery"}, {"capacity", "50"}}},
                   {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}}}});
    SysfsPower reader(tree.Root());
    SYSTEM_POWER_STATUS status;
    reader.Read(status);
    const std::size_t before = allocations;
    for (int i = 0; i < 100; ++i) reader.Read(status);
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(status.BatteryLifePercent, 67);
}

TEST(SysfsPower, PercentOfRoundsAndRejects) {
    struct {
        std::int64_t now, full;
        int percent;
    } const rows[] = {{0, 100, 0}, {1, 200, 1}, {1, 201, 0}, {199, 200, 100}, {150, 100, 100},
                      {5, 0, -1}, {-1, 100, -1}, {50, -10, -1}, {84'000'000'000, 100'000'000'000, 84}};
    for (const auto& r : rows) EXPECT_EQ(PercentOf(r.now, r.full), r.percent) << r.now << "/" << r.full;
}

}  // namespace
}  // namespace kelvo
