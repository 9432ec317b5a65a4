// The power-supply reader on fake class folders laid out like the kernel's.
#include "platform/linux/sysfs_power.h"

#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Counts every allocation of the test program, so a test can see that a
// steady read allocates nothing.
namespace {
// Writes folders of small attribute files, points a SysfsPower reader at them and checks the two
// values it fills in: ACLineStatus, 0, 1 or 255 for unknown, and BatteryLifePercent, 0 to 100 or
// 255. Tables cover how one folder is judged. Later tests keep a single reader alive while the
// folder changes beneath it, because the reader holds files open between reads. Listings() tells
// them whether a read listed the folder again, and the allocation counter whether it used the
// heap.
std::size_t allocations = 0;
}
// Replaces the global operator for the whole program; the standard array form calls it too, so
// arrays are counted as well. A size of zero asks for one byte, since malloc(0) may return null
// and that would be taken for a failure.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The pair above is malloc-based on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call this sized form instead of the plain one, so both must end in free to
// match the malloc above.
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
    // Text without the '!' mark gets a newline, so an empty string gives a file with just a
    // newline, while "!" alone gives a file of no bytes at all.
    explicit FakeTree(const Tree& tree) {
        // The process id keeps parallel runs apart, and the counter keeps apart the trees of one
        // run, of which several can be alive at once.
        root_ =
            fs::temp_directory_path() / ("kelvo-sysfs-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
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

// One folder and the answer expected from it. In both numbers 255 stands for "cannot tell".
struct Case {
    const char* name;
    Tree tree;
    int ac;
    int percent;
};

const std::map<std::string, std::string> kAcOnline = {{"type", "Mains"}, {"online", "1"}};
const std::map<std::string, std::string> kAcOffline = {{"type", "Mains"}, {"online", "0"}};

// The capacity of 1 is there to disagree with the energy pair. A reader that preferred it would
// answer 1 where 42000000 of 50000000 should give 84, and the case with zero full energy expects
// exactly this 1 as the fallback.
std::map<std::string, std::string> EnergyBattery(const char* now, const char* full, const char* status) {
    return {{"type", "Battery"}, {"present", "1"},      {"status", status},
            {"energy_now", now}, {"energy_full", full}, {"capacity", "1"}};
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"one battery on battery",
         {{"AC", kAcOffline}, {"BAT0", EnergyBattery("42000000", "50000000", "Discharging")}},
         0,
         84},
        {"one battery charging",
         {{"AC", kAcOnline}, {"BAT0", EnergyBattery("25000000", "50000000", "Charging")}},
         1,
         50},
        {"two batteries summed by energy",
         {{"AC", kAcOffline},
          {"BAT0", EnergyBattery("10000000", "20000000", "Discharging")},
          {"BAT1", EnergyBattery("60000000", "60000000", "Unknown")}},
         0,
         88},
        {"charge pair only",
         {{"ADP1", kAcOffline},
          {"BAT0",
           {{"type", "Battery"}, {"status", "Discharging"}, {"charge_now", "3000000"}, {"charge_full", "4000000"}}}},
         0,
         75},
        {"capacity only",
         {{"ACAD", kAcOnline}, {"BAT1", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}},
         1,
         100},
        {"two batteries of different kinds averaged",
         {{"AC", kAcOffline},
          {"BAT0", {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "40"}}},
          {"BAT1", {{"type", "Battery"}, {"capacity", "76"}}}},
         0,
         51},
        {"mains offline, USB-C online",
         {{"AC", kAcOffline},
          {"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}},
          {"BAT0", EnergyBattery("1", "2", "Charging")}},
         1,
         50},
        {"USB_PD type counts as an adapter",
         {{"usb", {{"type", "USB_PD"}, {"online", "0"}}}, {"BAT0", EnergyBattery("1", "4", "Discharging")}},
         0,
         25},
        {"no adapter, status Discharging", {{"BAT0", EnergyBattery("33", "100", "Discharging")}}, 0, 33},
        {"no adapter, status Not charging", {{"BAT0", EnergyBattery("80", "100", "Not charging")}}, 1, 80},
        {"no adapter, status Unknown", {{"BAT0", EnergyBattery("80", "100", "Unknown")}}, 255, 80},
        {"no battery at all", {{"AC", kAcOnline}}, 1, 255},
        {"empty folder", {}, 1, 255},
        {"mouse battery is not ours",
         {{"hidpp_battery_0",
           {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}, {"status", "Discharging"}}}},
         1,
         255},
        {"absent battery slot is skipped",
         {{"AC", kAcOffline},
          {"BAT0", EnergyBattery("5", "10", "Discharging")},
          {"BAT1", {{"type", "Battery"}, {"present", "0"}}}},
         0,
         50},
        {"level above full is capped", {{"AC", kAcOnline}, {"BAT0", EnergyBattery("51000", "50000", "Full")}}, 1, 100},
        // The adapter cannot tell, so the battery's status does.
        {"garbage numbers",
         {{"AC", {{"type", "Mains"}, {"online", "yes"}}},
          {"BAT0",
           {{"type", "Battery"},
            {"status", "Discharging"},
            {"energy_now", "12abc"},
            {"energy_full", "-"},
            {"capacity", "250"}}}},
         0,
         255},
        {"binary junk and empty files",
         {{"AC", {{"type", "Mains"}, {"online", "!"}}},
          {"BAT0",
           {{"type", "Battery"}, {"status", "!\x01\x02\xff"}, {"energy_now", "!"}, {"energy_full", "!\xff\xfe"}}}},
         255,
         255},
        {"zero full energy falls back to capacity",
         {{"AC", kAcOffline}, {"BAT0", EnergyBattery("0", "0", "Discharging")}},
         0,
         1},
        // No full figure: the kernel's capacity (from the design capacity,
        // 2390000 of 7800000 as the driver rounds it), not our own division.
        {"no full energy: the kernel's capacity",
         {{"AC", kAcOffline},
          {"BAT0",
           {{"type", "Battery"}, {"energy_now", "2390000"}, {"energy_full_design", "7800000"}, {"capacity", "30"}}}},
         0,
         30},
        {"no full charge and no capacity: the design capacity",
         {{"AC", kAcOffline},
          {"BAT0", {{"type", "Battery"}, {"charge_now", "2390000"}, {"charge_full_design", "7800000"}}}},
         0,
         31},
        {"zero full energy and nothing else",
         {{"AC", kAcOffline}, {"BAT0", {{"type", "Battery"}, {"energy_now", "0"}, {"energy_full", "0"}}}},
         0,
         255},
        {"missing files",
         {{"AC", {{"type", "Mains"}}}, {"BAT0", {{"type", "Battery"}}}, {"weird", {{"uevent", "x"}}}},
         255,
         255},
        // None online and one that cannot tell: the battery's status decides.
        {"adapter offline, port unreadable, discharging",
         {{"ACAD", kAcOffline},
          {"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"scope", "System"}}},
          {"BAT0", EnergyBattery("40", "100", "Discharging")}},
         0,
         40},
        {"adapter offline, port garbage, charging",
         {{"ACAD", kAcOffline},
          {"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "on"}}},
          {"BAT0", EnergyBattery("40", "100", "Charging")}},
         1,
         40},
        {"adapter offline, port unreadable, full",
         {{"ACAD", kAcOffline}, {"usb", {{"type", "USB_C"}}}, {"BAT0", EnergyBattery("100", "100", "Full")}},
         1,
         100},
        {"adapter offline, port unreadable, status Unknown",
         {{"ACAD", kAcOffline}, {"usb", {{"type", "USB"}}}, {"BAT0", EnergyBattery("40", "100", "Unknown")}},
         255,
         40},
        {"all adapters offline: battery whatever the status says",
         {{"ACAD", kAcOffline},
          {"usb", {{"type", "USB"}, {"online", "0"}}},
          {"BAT0", EnergyBattery("40", "100", "Charging")}},
         0,
         40},
        {"online adapter wins over an unreadable one",
         {{"AC", {{"type", "Mains"}}},
          {"USB", {{"type", "USB"}, {"online", "1"}}},
          {"BAT0", EnergyBattery("9", "10", "Charging")}},
         1,
         90},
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
        // Reading again, from the attributes kept open, gives the same.
        SYSTEM_POWER_STATUS again;
        reader.Read(again);
        EXPECT_EQ(again.ACLineStatus, status.ACLineStatus);
        EXPECT_EQ(again.BatteryLifePercent, status.BatteryLifePercent);
    }
}

// Folders laid out as real machines and devices lay them out (their
// sources are in power_supply/README.md).
TEST(SysfsPower, ReadsRealLayouts) {
    struct Layout {
        const char* folder;
        int ac;
        int percent;
    };
    const Layout layouts[] = {
        // Two batteries summed by energy: 2.42 Wh of 56.24 Wh.
        {"thinkpad-two-batteries", 0, 4},
        // The dead battery (full capacity 0) is left out: BAT0 alone.
        {"thinkpad-dead-second-battery", 0, 9},
        {"design-capacity-only", 0, 50},
        // 2.42 Wh of 25.86 Wh plus 3.692 Ah of 3.75 Ah at 11.4 V.
        {"energy-and-charge-batteries", 0, 65},
        // A tablet charging from its own supply does not make it AC power.
        {"wacom-tablet-charging", 0, 9},
        {"wacom-usb-type-battery", 0, 9},
        {"peripherals-on-ac", 1, 80},
        {"phone-wireless-charging", 1, 63},
        {"gpd-pocket-usb-charger", 1, 53},
        {"thinkpad-usb-c-charger", 1, 70},
        {"pinephone-on-battery", 0, 99},
        // A USB-C port that cannot tell its state: the battery's status decides.
        {"thinkpad-usb-c-port-unreadable", 0, 40},
        // Held below full on AC power: "Not charging" is still AC power; 65.44 of 69.24 Wh.
        {"thinkpad-x1-extreme-not-charging", 1, 95},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.folder);
        const std::string root = std::string(KELVO_POWER_FIXTURES) + "/" + layout.folder;
        ASSERT_TRUE(fs::is_directory(root));
        SysfsPower reader(root);
        SYSTEM_POWER_STATUS status;
        reader.Read(status);
        EXPECT_EQ(status.ACLineStatus, layout.ac);
        EXPECT_EQ(status.BatteryLifePercent, layout.percent);
    }
}

TEST(SysfsPower, MissingRootCannotTell) {
    SysfsPower reader("/nonexistent/kelvo/power_supply");
    SYSTEM_POWER_STATUS status;
    reader.Read(status);
    // Unlike a folder that exists but is empty, which gives 1 for a desk machine, a missing folder
    // says nothing about the power source.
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

    // Opening the stream empties and refills the same file, so a descriptor the reader holds still
    // points at it. The temporary stream is closed at the end of the statement, before the next
    // read.
    std::ofstream(tree.Path() / "AC" / "online") << "1\n";
    std::ofstream(tree.Path() / "BAT0" / "energy_now") << "49\n";
    reader.Read(status);
    EXPECT_EQ(status.ACLineStatus, 1);
    EXPECT_EQ(status.BatteryLifePercent, 49);

    // A battery pulled out while running.
    fs::remove_all(tree.Path() / "BAT0");
    reader.Read(status);
    // The adapter's answer must survive the loss of the battery; only the level becomes unknown.
    EXPECT_EQ(status.ACLineStatus, 1);
    EXPECT_EQ(status.BatteryLifePercent, 255);
}

TEST(SysfsPower, ManySuppliesNeedSeveralDirectoryReads) {
    Tree t;
    for (int i = 0; i < 300; ++i)
        t["port-with-a-rather-long-name-" + std::to_string(i)] = {{"type", "USB"}, {"online", "0"}};
    // The one online adapter among 300 offline ports. A listing that stopped early could miss it
    // and answer 0, or miss the battery and answer 255.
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
    // The first read may allocate while it lists the folder and opens the files, so the count is
    // taken only after it.
    reader.Read(status);
    const std::size_t before = allocations;
    for (int i = 0; i < 100; ++i)
        reader.Read(status);
    EXPECT_EQ(allocations, before);
    // Shows that the counted reads did real work: 84 from the energy pair and 50 from the capacity
    // average to 67, and the device's battery is left out.
    EXPECT_EQ(status.BatteryLifePercent, 67);
}

TEST(SysfsPower, PercentOfRoundsAndRejects) {
    // Halves round up: 1 of 200 is 0.5 and gives 1, 1 of 201 falls just short and gives 0, and 199
    // of 200 gives 100. More than full is capped at 100. A negative level, or a full value of zero
    // or less, gives -1. The last row needs 64-bit arithmetic.
    struct {
        std::int64_t now, full;
        int percent;
    } const rows[] = {{0, 100, 0},     {1, 200, 1},     {1, 201, 0},
                      {199, 200, 100}, {150, 100, 100}, {5, 0, -1},
                      {-1, 100, -1},   {50, -10, -1},   {84'000'000'000, 100'000'000'000, 84}};
    for (const auto& r : rows)
        EXPECT_EQ(PercentOf(r.now, r.full), r.percent) << r.now << "/" << r.full;
}

// The reader keeps its attributes open; whatever happens to the folder
// between two readings, the second answers as a fresh reader would, on
// the very next reading (a tick later at most).
TEST(SysfsPower, KeptOpenYetFollowsTheFolder) {
    FakeTree tree({{"AC", kAcOffline}, {"BAT0", EnergyBattery("50", "100", "Discharging")}});
    SysfsPower reader(tree.Root());
    // Reads through the long-lived reader and through a new one, and holds both against the stated
    // values too, so that a mistake the two readers share does not go unnoticed.
    const auto agrees = [&](int ac, int percent) {
        SYSTEM_POWER_STATUS kept, fresh;
        reader.Read(kept);
        // This reader lives for one statement, so it has nothing kept from earlier steps.
        SysfsPower(tree.Root()).Read(fresh);
        EXPECT_EQ(kept.ACLineStatus, fresh.ACLineStatus);
        EXPECT_EQ(kept.BatteryLifePercent, fresh.BatteryLifePercent);
        EXPECT_EQ(kept.ACLineStatus, ac);
        EXPECT_EQ(kept.BatteryLifePercent, percent);
    };
    // Creates the folder if needed, then writes in place: a file that already exists stays the
    // same file, which is what the rename further down deliberately avoids.
    const auto put = [&](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    };
    agrees(0, 50);
    // Taken after the first reading, which had to list the folder.
    const std::uint64_t listed = reader.Listings();
    put(tree.Path() / "BAT0" / "energy_now", "40");  // rewritten in place, as sysfs does
    agrees(0, 40);
    EXPECT_EQ(reader.Listings(), listed) << "a changed value needs no new listing";

    // A second battery slid in: made in a scratch folder, then moved in.
    const fs::path scratch = tree.Path().string() + "-new";
    put(scratch / "type", "Battery");
    put(scratch / "energy_now", "100");
    put(scratch / "energy_full", "100");
    // The scratch folder lies beside the tree, not in it, so the battery shows up in one step with
    // its files already complete.
    fs::rename(scratch, tree.Path() / "BAT1");
    // 40 + 100 of 100 + 100 is 70.
    agrees(0, 70);
    // A USB-C charger plugged in, its folder filled in after it appeared.
    fs::create_directories(tree.Path() / "ucsi-source-psy-USBC000:001");
    // A folder that has no type yet changes nothing, but the reader must look at it again later
    // and not write it off.
    agrees(0, 70);
    put(tree.Path() / "ucsi-source-psy-USBC000:001" / "type", "USB");
    put(tree.Path() / "ucsi-source-psy-USBC000:001" / "online", "1");
    agrees(1, 70);
    // A file replaced by a new one (an editor's save, a script's rename).
    put(tree.Path() / "BAT1" / "energy_now.new", "0");
    // The rename puts a different file under the old name. A descriptor still open on the replaced
    // file would go on reading 100, and the level would stay at 70 instead of 40 + 0 of 200, which
    // is 20.
    fs::rename(tree.Path() / "BAT1" / "energy_now.new", tree.Path() / "BAT1" / "energy_now");
    agrees(1, 20);
    // An attribute that was missing appears.
    put(tree.Path() / "BAT0" / "scope", "Device");
    // With that scope BAT0 no longer counts as the machine's own, which leaves BAT1 alone at 0 of
    // 100.
    agrees(1, 0);
    // Both gone again: with BAT0 a device's own, a desk machine.
    fs::remove_all(tree.Path() / "ucsi-source-psy-USBC000:001");
    fs::remove_all(tree.Path() / "BAT1");
    // The mains adapter still says offline, yet with no battery of its own left the machine must
    // be running on outside power.
    agrees(1, 255);
    // The whole folder replaced.
    fs::remove_all(tree.Path());
    // The path is the same but the folder is a new one, so a descriptor kept on the old folder
    // would never show these files.
    put(tree.Path() / "BAT0" / "type", "Battery");
    put(tree.Path() / "BAT0" / "capacity", "12");
    put(tree.Path() / "BAT0" / "status", "Discharging");
    // No adapter is left, so the status gives 0, and the level comes from the capacity.
    agrees(0, 12);
}

// Power-supply uevents from the kernel make the reader list the folder
// again; other devices' events and changes of value do not.
TEST(SysfsPower, ListsAgainOnPowerSupplyUevents) {
    FakeTree tree({{"AC", kAcOffline}, {"BAT0", EnergyBattery("50", "100", "Discharging")}});
    int sockets[2];
    // Datagrams keep message borders, as the kernel's socket does, and the non-blocking mode lets
    // a read with nothing waiting return at once.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets), 0);
    SysfsPower::Options options;
    options.root = tree.Root();
    options.ueventSocket = sockets[0];
    SysfsPower reader(options);
    SYSTEM_POWER_STATUS status;
    // Gets the first listing out of the way, so that the counts below change only through the
    // messages.
    reader.Read(status);
    const auto send = [&](std::string_view message) {
        ASSERT_EQ(::send(sockets[1], message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    };
    using namespace std::string_view_literals;
    // The messages have zero bytes between their fields. The sv literals keep the full length,
    // where a plain C string would end at the first zero. Adding or removing a supply asks for a
    // new listing; a change of value, an event of another subsystem and a text without the leading
    // action@path do not.
    struct {
        std::string_view message;
        bool lists;
    } const events[] = {
        {"add@/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:01/power_supply/BAT1\0ACTION=add\0"
         "DEVPATH=/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:01/power_supply/BAT1\0SUBSYSTEM=power_supply\0"
         "POWER_SUPPLY_NAME=BAT1\0SEQNUM=4211\0"sv,
         true},
        {"remove@/devices/pci0000:00/0000:00:14.0/usb1/1-2/power_supply/hidpp_battery_0\0ACTION=remove\0"
         "SUBSYSTEM=power_supply\0SEQNUM=4212\0"sv,
         true},
        {"change@/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00/power_supply/AC\0ACTION=change\0"
         "SUBSYSTEM=power_supply\0POWER_SUPPLY_ONLINE=1\0SEQNUM=4213\0"sv,
         false},
        {"add@/devices/pci0000:00/0000:00:14.0/usb1/1-3\0ACTION=add\0SUBSYSTEM=usb\0SEQNUM=4214\0"sv, false},
        {"ACTION=add"sv, false},
    };
    for (const auto& event : events) {
        const std::uint64_t before = reader.Listings();
        send(event.message);
        reader.Read(status);
        // Exactly one more listing for a message that counts, and it must happen in the read that
        // follows the message.
        EXPECT_EQ(reader.Listings(), before + (event.lists ? 1 : 0)) << event.message;
        EXPECT_EQ(IsPowerSupplyListChange(event.message), event.lists);
        // The first message announces a BAT1 that is not in the folder. The level stays at 50
        // because values come from the files, not from the message.
        EXPECT_EQ(status.BatteryLifePercent, 50);
    }
    ::close(sockets[1]);
}

// The kernel filter on the uevent socket lets through only what may be a
// power supply added, removed or moved; every other message is dropped
// before it wakes anyone.
TEST(SysfsPower, UeventFilterKeepsOnlyPowerSupplyListChanges) {
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets), 0);
    ASSERT_TRUE(FilterPowerSupplyUevents(sockets[0]));
    using namespace std::string_view_literals;
    const std::string deep = "add@/devices/pci0000:00" + std::string(200, 'x') + "/power_supply/BAT9";
    struct {
        std::string_view message;
        bool passes;
    } const events[] = {
        {"add@/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:01/power_supply/BAT1\0ACTION=add\0"
         "SUBSYSTEM=power_supply\0SEQNUM=4211\0"sv,
         true},
        {"remove@/devices/pci0000:00/0000:00:14.0/usb1/1-2/power_supply/hidpp_battery_0\0ACTION=remove\0"
         "SUBSYSTEM=power_supply\0"sv,
         true},
        {"move@/devices/virtual/power_supply/ucsi-source-psy-1\0ACTION=move\0SUBSYSTEM=power_supply\0"sv, true},
        {deep, true},
        {"change@/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00/power_supply/AC\0ACTION=change\0"
         "SUBSYSTEM=power_supply\0"sv,
         false},
        {"add@/devices/virtual/bdi/0:44\0ACTION=add\0DEVPATH=/devices/virtual/bdi/0:44\0SUBSYSTEM=bdi\0"sv, false},
        {"remove@/devices/virtual/bdi/0:45\0ACTION=remove\0SUBSYSTEM=bdi\0"sv, false},
        {"add@/devices/pci0000:00/0000:00:14.0/usb1/1-3\0ACTION=add\0SUBSYSTEM=usb\0"sv, false},
        {"bind@/devices/platform/power_supply\0"sv, false},
        {"add@"sv, false},
        {"ad"sv, false},
        {"add@/pow"sv, false},
    };
    for (const auto& event : events) {
        ASSERT_EQ(::send(sockets[1], event.message.data(), event.message.size(), 0),
                  static_cast<ssize_t>(event.message.size()));
        std::array<char, 1024> got{};
        const ssize_t n = ::recv(sockets[0], got.data(), got.size(), 0);
        if (event.passes) {
            ASSERT_EQ(n, static_cast<ssize_t>(event.message.size())) << event.message;
            EXPECT_EQ(std::string_view(got.data(), static_cast<std::size_t>(n)), event.message);
        } else {
            EXPECT_EQ(n, -1) << event.message;
        }
    }
    ::close(sockets[0]);
    ::close(sockets[1]);
}

// By default the reader listens on the kernel's own uevent socket.
TEST(SysfsPower, HearsTheKernelsUevents) {
    const int probe = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (probe < 0)
        GTEST_SKIP() << "this kernel or sandbox refuses NETLINK_KOBJECT_UEVENT sockets: " << std::strerror(errno);
    ::close(probe);
    FakeTree tree({{"AC", kAcOffline}, {"BAT0", EnergyBattery("50", "100", "Discharging")}});
    SysfsPower reader(tree.Root());
    const int fd = reader.UeventDescriptor();
    ASSERT_GE(fd, 0);
    int domain = 0, protocol = 0;
    socklen_t length = sizeof domain;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length), 0);
    length = sizeof protocol;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length), 0);
    EXPECT_EQ(domain, AF_NETLINK);
    EXPECT_EQ(protocol, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl bound{};
    length = sizeof bound;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(bound.nl_groups, 1u) << "the kernel's messages, not udev's";
    // With the filter in place: asked with no room, the kernel says how
    // many instructions it holds.
    socklen_t instructions = 0;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_GET_FILTER, nullptr, &instructions), 0);
    EXPECT_GT(instructions, 0u);
    // Nothing pending for power supplies: no block, no new listing.
    SYSTEM_POWER_STATUS status;
    reader.Read(status);
    const std::uint64_t listed = reader.Listings();
    reader.Read(status);
    EXPECT_EQ(reader.Listings(), listed);
    EXPECT_EQ(status.BatteryLifePercent, 50);

    SysfsPower::Options deaf;
    deaf.root = tree.Root();
    deaf.ueventSocket = SysfsPower::kNoUevents;
    EXPECT_EQ(SysfsPower(deaf).UeventDescriptor(), -1);

    // The safety net's listing: rarer while the kernel's uevents are heard,
    // as often as asked where they are not.
    struct {
        int socket;
        std::uint64_t listingsAfterTheWait;
    } const nets[] = {{SysfsPower::kKernelUevents, 1}, {SysfsPower::kNoUevents, 2}};
    for (const auto& net : nets) {
        SysfsPower::Options options;
        options.root = tree.Root();
        options.ueventSocket = net.socket;
        options.relistSeconds = 0.05;
        options.relistSecondsHearingKernel = 3600;
        SysfsPower netted(options);
        netted.Read(status);
        ::usleep(100000);
        netted.Read(status);
        EXPECT_EQ(netted.Listings(), net.listingsAfterTheWait) << net.socket;
    }
}

// A folder of many supplies is read past the descriptor budget by path,
// with the same result as a folder the budget covers.
TEST(SysfsPower, ManySuppliesPastTheDescriptorBudget) {
    Tree t;
    // Twenty empty and twenty full batteries: 2000 of 4000 is 50.
    for (int i = 0; i < 40; ++i)
        t["BAT" + std::to_string(i)] = EnergyBattery(i < 20 ? "0" : "100", "100", "Discharging");
    t["AC"] = kAcOffline;
    FakeTree tree(t);
    SysfsPower reader(tree.Root());
    SYSTEM_POWER_STATUS status;
    reader.Read(status);
    EXPECT_EQ(status.ACLineStatus, 0);
    EXPECT_EQ(status.BatteryLifePercent, 50);
    // The two changes cancel out, 100 down and 100 up, so the level stays at 50 only if both are
    // seen. Missing this one would give 2100 of 4000, rounded to 53; missing the next would give
    // 1900 of 4000, rounded to 48.
    std::ofstream(tree.Path() / "BAT39" / "energy_now") << "0\n";   // read by path
    std::ofstream(tree.Path() / "BAT0" / "energy_now") << "100\n";  // read from a kept descriptor
    reader.Read(status);
    EXPECT_EQ(status.BatteryLifePercent, 50);
    std::ofstream(tree.Path() / "BAT38" / "energy_now") << "0\n";
    reader.Read(status);
    // 1900 of 4000 is 47.5, rounded up to 48.
    EXPECT_EQ(status.BatteryLifePercent, 48);
}

}  // namespace
}  // namespace kelvo
