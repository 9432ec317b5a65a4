// The power status from the kernel's power-supply class folder
// (/sys/class/power_supply on a real machine).
//
// Which supplies count: a supply whose scope is "Device" (a mouse, a pen
// tablet, a headset, a graphics card's USB-C port) powers only that device
// and is left out, whatever its type. A battery is a supply of type
// Battery; external power is any other supply with an `online` attribute,
// and every Mains or USB* supply (one without `online` is an adapter whose
// state cannot be told).
//
// AC line: any external power online means AC; external power present and
// all of it offline means battery; with none at all, or none online and
// some whose state cannot be read, the batteries' status decides
// (Charging, Full, Not charging: AC; Discharging: battery). Level:
// a battery whose numbers make no sense is left out; one battery gives its
// own level (energy, else charge, else capacity; the design capacity
// stands in for a missing *_full); several are combined by energy, charge
// converted with the battery's design voltage (else its present voltage),
// else by charge, else their levels are averaged. No battery at all reads
// as a desk machine: AC 1, level 255. Whatever cannot be read or makes no
// sense gives 255 for that field. A battery whose *_full cannot be read
// gives the kernel's own `capacity` when it has one (the kernel works it
// out from the design capacity), else now over the design capacity.
//
// The folder is listed once and the attributes a reading needs are kept
// open and re-read with pread at offset 0, which makes the kernel
// regenerate them: on a notebook with one adapter and one battery a
// reading is five system calls. The folder is listed again when a kept
// attribute stops reading (its supply went away), when the kernel
// announces a power supply added or removed (a uevent), when an entry of
// the folder or of a supply's folder changes (inotify; this is what a
// copied or fake folder offers), and every minute as a safety net. A
// steady reading allocates nothing and spawns nothing. One caller at a
// time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace kelvo {

inline constexpr const char* kPowerSupplyRoot = "/sys/class/power_supply";

class SysfsPower {
public:
    struct Options {
        std::string root = kPowerSupplyRoot;
        // Where power-supply uevents come from: kKernelUevents for the
        // kernel's NETLINK_KOBJECT_UEVENT socket, kNoUevents for none, or
        // an open datagram socket (the reader takes it over) that carries
        // messages in the kernel's format.
        int ueventSocket = kKernelUevents;
        // The safety net: the folder is listed again this often.
        double relistSeconds = 60;
        // Whether each reading looks at the uevent socket and the inotify
        // watch itself (one poll a reading), or leaves that to the caller's
        // event loop, which calls NoteChanges when either can be read.
        bool pollForChanges = true;
        // The safety net while the kernel's own uevent socket is open, which
        // tells of every supply added or removed: this rarer, in seconds
        // (0: relistSeconds all the same).
        double relistSecondsHearingKernel = 0;
    };
    static constexpr int kKernelUevents = -1;
    static constexpr int kNoUevents = -2;

    explicit SysfsPower(std::string root = kPowerSupplyRoot);
    explicit SysfsPower(Options options);
    ~SysfsPower();
    SysfsPower(const SysfsPower&) = delete;
    SysfsPower& operator=(const SysfsPower&) = delete;

    const std::string& Root() const { return options_.root; }

    // Fills ACLineStatus and BatteryLifePercent; the other fields are set
    // to their "unknown" values (BatteryFlag follows the level).
    void Read(SYSTEM_POWER_STATUS& status);

    // The descriptors that say the folder may have changed (-1: none), for
    // a caller that watches them; they change when the folder is listed.
    std::array<int, 2> ChangeDescriptors() const { return {ueventFd_, inotifyFd_}; }
    // From any thread: one of them can be read; the next reading looks.
    void NoteChanges() { changesNoted_.store(true, std::memory_order_relaxed); }
    // One reading from a fresh listing, with every decision written out a
    // line at a time: each supply found, the attributes read and why it
    // was counted, left out or combined. For bug reports; a plain Read
    // spends nothing on it.
    std::string Explain(SYSTEM_POWER_STATUS& status);

    // How many times the folder has been listed: for tests and benchmarks.
    std::uint64_t Listings() const { return listings_; }
    // The socket uevents come from, -1 when there is none: for tests.
    int UeventDescriptor() const { return ueventFd_; }

    // The attributes a supply may be read for, in one table.
    enum Attribute : std::uint8_t {
        kOnline,
        kPresent,
        kStatus,
        kEnergyNow,
        kEnergyFull,
        kEnergyFullDesign,
        kChargeNow,
        kChargeFull,
        kChargeFullDesign,
        kCapacity,
        kVoltageMinDesign,
        kVoltageNow,
        kAttributeCount
    };

private:
    enum class Kind : std::uint8_t { ExternalPower, Battery };
    // How an attribute is reached: an open descriptor, by its path (past
    // the descriptor budget), or not at all (it did not exist).
    static constexpr int kAbsent = -1;
    static constexpr int kByPath = -2;
    struct Supply {
        Kind kind = Kind::Battery;
        std::string name;
        std::array<int, kAttributeCount> fd;
        // Read well since the last listing; a failure then means the
        // supply went away, where one that never read is just broken.
        std::array<bool, kAttributeCount> healthy;
    };

    void List();
    void CloseAll();
    bool LayoutChanged();
    bool DrainUevents();
    bool DrainInotify();
    void Evaluate(SYSTEM_POWER_STATUS& status);
    // Reads one attribute into text_, without trailing white space; false
    // when it cannot be read.
    bool ReadText(Supply& supply, Attribute attribute);
    bool ReadNumber(Supply& supply, Attribute attribute, std::int64_t& value);
    // Reads <root>/<supply>/<name> once, by path (type, scope).
    bool ReadOnce(std::string_view supply, std::string_view name);
    bool TextIs(std::string_view expected) const;
    // The same reads, each noted in the explanation being written.
    bool ReadNumberNoted(Supply& supply, Attribute attribute, std::int64_t& value);
    bool ReadTextNoted(Supply& supply, Attribute attribute);
    void NoteRead(Supply& supply, Attribute attribute, bool ok);
    void NoteSupply(const Supply& supply, std::string_view verdict);
    std::string_view Text() const { return {text_.data(), textLength_}; }
    // Adds one line to the explanation being written, if one is.
    template <typename... Parts>
    void Note(const Parts&... parts) {
        if (explain_ == nullptr) return;
        (explain_->append(parts), ...);
        explain_->push_back('\n');
    }

    Options options_;
    int rootFd_ = -1;
    int ueventFd_ = -1;
    int inotifyFd_ = -1;
    bool listed_ = false;
    std::atomic<bool> changesNoted_{false};
    bool staleRead_ = false;  // a healthy attribute failed in this reading
    bool unread_ = false;     // the last ReadText found no attribute or could not read it
    double listedAt_ = 0;
    std::uint64_t listings_ = 0;
    int heldFds_ = 0;
    std::vector<Supply> supplies_;
    std::array<char, 8192> buffer_{};  // getdents64 records, uevents, inotify events
    std::array<char, 512> path_{};     // "<supply>/<attribute>"
    std::array<char, 128> text_{};     // one attribute's contents
    std::size_t textLength_ = 0;
    std::string* explain_ = nullptr;
    std::string seen_;  // what the supply being explained read
};

// Level in percent from now/full, rounded to the nearest and capped at 100;
// -1 when full is not positive or now is negative.
int PercentOf(std::int64_t now, std::int64_t full);

// Whether a uevent message (the kernel's "ACTION@DEVPATH\0KEY=VALUE\0..."
// form) says a power supply was added, removed or moved.
bool IsPowerSupplyListChange(std::string_view message);

// Puts a filter on a uevent socket (or any datagram socket) that keeps, in
// the kernel, only the messages that may say a power supply was added,
// removed or moved, so the others wake nobody. False when the socket
// refused it.
bool FilterPowerSupplyUevents(int fd);

}  // namespace kelvo
