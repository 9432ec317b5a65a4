#include "platform/linux/sysfs_power.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace kelvo {

namespace {

constexpr std::uint8_t kUnknown = 255;

// File names of SysfsPower::Attribute, in its order.
constexpr std::array<std::string_view, SysfsPower::kAttributeCount> kAttributeNames = {
    "online",
    "present",
    "status",
    "energy_now",
    "energy_full",
    "energy_full_design",
    "charge_now",
    "charge_full",
    "charge_full_design",
    "capacity",
    "voltage_min_design",
    "voltage_now",
};

// Descriptors kept open across all supplies; past this, attributes are
// opened by path on each reading (a folder of thousands of supplies must
// not run the process out of descriptors).
constexpr int kFdBudget = 96;
// Supply folders watched for changed entries, for the same reason.
constexpr int kWatchBudget = 64;

constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Values beyond any real battery (µWh, µAh, µV are far below 2^50): not a
// reading, and products of two of them would overflow.
constexpr std::int64_t kLargest = std::int64_t{1} << 50;

double MonotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool IsAdapterType(std::string_view type) {
    // USB covers the kernel's USB, USB_C, USB_PD, USB_DCP, ... types.
    return type == "Mains" || type.substr(0, 3) == "USB";
}

// The kernel filter on the uevent socket: a message passes only when it
// starts with add@, remove@ or move@ and names a power supply within its
// first bytes (its DEVPATH header always holds "/power_supply/"). The rest
// (block devices, mounts' bdi entries, a battery's own change messages)
// never wakes the program. A message let through by mistake costs one
// look (IsPowerSupplyListChange decides), none that matters is dropped.
// Classic BPF has no loops, so the search is unrolled: every four bytes,
// the word there against the four words "power_supply" puts on a
// four-byte boundary, whatever its offset.
constexpr std::uint32_t Word(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}
constexpr std::uint32_t kWholeMessage = 0xFFFFFFFFu;
// Power supplies' DEVPATHs run to some 200 bytes (a USB device's battery
// behind a hub); each four bytes searched cost the kernel's compiler a
// little at start (1024 bytes: 0.9 ms). One found no further in is still
// seen at the folder's listing every minute.
constexpr std::uint32_t kSearchedBytes = 320;
constexpr std::size_t kFilterLength = 5 + 6 * (kSearchedBytes / 4) + 1;

constexpr sock_filter Op(std::uint16_t code, std::uint32_t k, std::uint8_t jt = 0, std::uint8_t jf = 0) {
    return sock_filter{code, jt, jf, k};
}

constexpr std::array<sock_filter, kFilterLength> PowerSupplyUeventFilter() {
    std::array<sock_filter, kFilterLength> f{};
    std::size_t n = 0;
    // The action. A load past the end of the message ends the filter with
    // 0 (dropped): a short message, or the end reached with no match.
    f[n++] = Op(BPF_LD | BPF_W | BPF_ABS, 0);
    f[n++] = Op(BPF_JMP | BPF_JEQ | BPF_K, Word("add@"), 3, 0);
    f[n++] = Op(BPF_JMP | BPF_JEQ | BPF_K, Word("remo"), 2, 0);
    f[n++] = Op(BPF_JMP | BPF_JEQ | BPF_K, Word("move"), 1, 0);
    f[n++] = Op(BPF_RET | BPF_K, 0);
    for (std::uint32_t at = 0; at < kSearchedBytes; at += 4) {
        f[n++] = Op(BPF_LD | BPF_W | BPF_ABS, at);
        f[n++] = Op(BPF_JMP | BPF_JEQ | BPF_K, Word("powe"), 3, 0);
        f[n++] = Op(BPF_JMP | BPF_JEQ | BPF_K, Word("ower"), 2, 0);
        f[n++] = Op(BPF_JMP | BPF_JEQ | BPF_K, Word("wer_"), 1, 0);
        f[n++] = Op(BPF_JMP | BPF_JEQ | BPF_K, Word("er_s"), 0, 1);
        f[n++] = Op(BPF_RET | BPF_K, kWholeMessage);
    }
    f[n++] = Op(BPF_RET | BPF_K, 0);
    return f;
}

constexpr std::array<sock_filter, kFilterLength> kPowerSupplyUevents = PowerSupplyUeventFilter();
static_assert(kFilterLength <= BPF_MAXINSNS);

int OpenKernelUevents() {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's own messages (udev re-sends on group 2)
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without the filter every message is looked at, as it was.
    (void)FilterPowerSupplyUevents(fd);
    return fd;
}

// The length of text without the newline (and any blanks) it ends in.
std::size_t WithoutTrailingSpace(const char* text, std::size_t length) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ' || text[length - 1] == '\t' ||
                          text[length - 1] == '\r'))
        --length;
    return length;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// One battery's figures, each pair valid or not.
struct Pair {
    bool valid = false;
    std::int64_t now = 0, full = 0;
};
struct BatteryFigures {
    Pair energy;  // µWh, read or converted from charge
    Pair charge;  // µAh
    int percent = -1;
};

bool AddInto(Pair& sum, const Pair& part) {
    return !__builtin_add_overflow(sum.now, part.now, &sum.now) &&
           !__builtin_add_overflow(sum.full, part.full, &sum.full);
}

// µAh at a voltage in µV to µWh; invalid when the result is no reading.
Pair EnergyOf(const Pair& charge, std::int64_t microvolts) {
    if (microvolts <= 0 || microvolts > kLargest) return {};
    const __int128 now = static_cast<__int128>(charge.now) * microvolts / 1000000;
    const __int128 full = static_cast<__int128>(charge.full) * microvolts / 1000000;
    if (full <= 0 || full > kLargest || now > kLargest) return {};
    return {true, static_cast<std::int64_t>(now), static_cast<std::int64_t>(full)};
}

}  // namespace

int PercentOf(std::int64_t now, std::int64_t full) {
    if (full <= 0 || now < 0 || full > kLargest || now > kLargest) return -1;
    std::int64_t percent = (now * 100 + full / 2) / full;
    return percent > 100 ? 100 : static_cast<int>(percent);
}

bool FilterPowerSupplyUevents(int fd) {
    sock_fprog program{};
    program.len = static_cast<unsigned short>(kPowerSupplyUevents.size());
    program.filter = const_cast<sock_filter*>(kPowerSupplyUevents.data());
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

bool IsPowerSupplyListChange(std::string_view message) {
    bool powerSupply = false, listChange = false;
    for (std::size_t start = 0; start < message.size();) {
        std::size_t end = message.find('\0', start);
        if (end == std::string_view::npos) end = message.size();
        const std::string_view field = message.substr(start, end - start);
        if (field == "SUBSYSTEM=power_supply") powerSupply = true;
        if (field == "ACTION=add" || field == "ACTION=remove" || field == "ACTION=move") listChange = true;
        start = end + 1;
    }
    return powerSupply && listChange;
}

SysfsPower::SysfsPower(std::string root) : SysfsPower(Options{std::move(root)}) {}

SysfsPower::SysfsPower(Options options) : options_(std::move(options)) {
    if (options_.ueventSocket == kKernelUevents)
        ueventFd_ = OpenKernelUevents();
    else if (options_.ueventSocket >= 0)
        ueventFd_ = options_.ueventSocket;
}

SysfsPower::~SysfsPower() {
    CloseAll();
    CloseFd(ueventFd_);
}

void SysfsPower::CloseAll() {
    for (Supply& supply : supplies_)
        for (int& fd : supply.fd)
            if (fd >= 0) CloseFd(fd);
    supplies_.clear();
    heldFds_ = 0;
    CloseFd(rootFd_);
    CloseFd(inotifyFd_);
    listed_ = false;
}

bool SysfsPower::ReadOnce(std::string_view supply, std::string_view name) {
    textLength_ = 0;
    if (supply.size() + 1 + name.size() + 1 > path_.size()) return false;
    char* p = path_.data();
    std::memcpy(p, supply.data(), supply.size());
    p[supply.size()] = '/';
    std::memcpy(p + supply.size() + 1, name.data(), name.size());
    p[supply.size() + 1 + name.size()] = '\0';
    const int fd = ::openat(rootFd_, path_.data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, text_.data(), text_.size());
    ::close(fd);
    // An attribute that fills the whole buffer is not one we know.
    if (n < 0 || static_cast<std::size_t>(n) >= text_.size()) return false;
    textLength_ = WithoutTrailingSpace(text_.data(), static_cast<std::size_t>(n));
    return true;
}

bool SysfsPower::TextIs(std::string_view expected) const {
    return std::string_view(text_.data(), textLength_) == expected;
}

void SysfsPower::List() {
    CloseAll();
    ++listings_;
    listed_ = true;
    listedAt_ = MonotonicSeconds();
    // Watched before it is opened and its entries read, so nothing made in
    // between is missed.
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ >= 0) ::inotify_add_watch(inotifyFd_, options_.root.c_str(), kFolderEvents);
    rootFd_ = ::open(options_.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) {
        Note(options_.root, ": cannot be read: ", std::strerror(errno));
        CloseFd(inotifyFd_);
        listed_ = false;  // tried again on the next reading
        return;
    }
    int watches = 0;

    for (;;) {
        const ssize_t got = ::getdents64(rootFd_, buffer_.data(), buffer_.size());
        if (got <= 0) break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + offset);
            offset += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name.empty() || name[0] == '.') continue;
            // Every entry is watched, so a supply folder that is still being
            // filled in is seen once it is complete.
            if (inotifyFd_ >= 0 && watches < kWatchBudget) {
                std::string path = options_.root + "/" + std::string(name);
                if (::inotify_add_watch(inotifyFd_, path.c_str(), kFolderEvents) >= 0) ++watches;
            }
            if (!ReadOnce(name, "type")) {
                Note(name, ": no type to read: left out, not a power supply");
                continue;
            }
            const bool battery = TextIs("Battery");
            const bool adapterType = IsAdapterType(Text());
            const std::string type = explain_ != nullptr ? std::string(Text()) : std::string();
            if (ReadOnce(name, "scope") && TextIs("Device")) {
                Note(name, ": type ", type, ", scope Device: left out, it powers only its own device");
                continue;
            }

            Supply supply;
            supply.name = std::string(name);
            supply.kind = battery ? Kind::Battery : Kind::ExternalPower;
            supply.fd.fill(kAbsent);
            supply.healthy.fill(true);
            for (std::size_t a = 0; a < kAttributeCount; ++a) {
                const bool wanted = battery ? a != kOnline : a == kOnline;
                if (!wanted) continue;
                const std::string_view attribute = kAttributeNames[a];
                std::string path = supply.name + "/" + std::string(attribute);
                const int fd = ::openat(rootFd_, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
                if (fd < 0) continue;
                if (heldFds_ < kFdBudget) {
                    supply.fd[a] = fd;
                    ++heldFds_;
                } else {
                    ::close(fd);
                    supply.fd[a] = kByPath;
                }
            }
            // External power: anything not a battery that says whether it is
            // online, and every adapter type (one without `online` cannot
            // tell its state).
            if (!battery && !adapterType && supply.fd[kOnline] == kAbsent) {
                Note(name, ": type ", type, " with no online: left out, neither a battery nor external power");
                continue;
            }
            if (battery)
                Note(name, ": type Battery: a battery");
            else if (supply.fd[kOnline] == kAbsent)
                Note(name, ": type ", type, ": external power, with no online to say whether it is plugged in");
            else
                Note(name, ": type ", type, ": external power");
            supplies_.push_back(std::move(supply));
        }
    }
}

bool SysfsPower::ReadText(Supply& supply, Attribute attribute) {
    textLength_ = 0;
    unread_ = true;
    const int fd = supply.fd[attribute];
    if (fd == kAbsent) return false;
    const ssize_t n = fd == kByPath ? ReadOnce(supply.name, kAttributeNames[attribute]) ? 0 : -1
                                    : ::pread(fd, text_.data(), text_.size(), 0);
    if (n < 0) {
        if (supply.healthy[attribute]) staleRead_ = true;
        supply.healthy[attribute] = false;
        return false;
    }
    supply.healthy[attribute] = true;
    unread_ = false;
    if (fd == kByPath) return true;
    // An attribute that fills the whole buffer is not one we know.
    if (static_cast<std::size_t>(n) >= text_.size()) return false;
    textLength_ = WithoutTrailingSpace(text_.data(), static_cast<std::size_t>(n));
    return true;
}

bool SysfsPower::ReadNumber(Supply& supply, Attribute attribute, std::int64_t& value) {
    if (!ReadText(supply, attribute) || textLength_ == 0) return false;
    const char* first = text_.data();
    const char* last = first + textLength_;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

bool SysfsPower::DrainUevents() {
    bool changed = false;
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(ueventFd_, buffer_.data(), buffer_.size(), MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Messages were lost (ENOBUFS): anything may have changed.
            if (errno != EAGAIN && errno != EWOULDBLOCK) changed = true;
            return changed;
        }
        // Only the kernel speaks on a netlink socket; other senders are ignored.
        if (fromLength >= sizeof from && from.nl_family == AF_NETLINK && from.nl_pid != 0) continue;
        if (static_cast<std::size_t>(n) > buffer_.size()) {
            changed = true;  // cut short: cannot tell what it said
            continue;
        }
        if (IsPowerSupplyListChange(std::string_view(buffer_.data(), static_cast<std::size_t>(n)))) changed = true;
    }
}

bool SysfsPower::DrainInotify() {
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(inotifyFd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return changed;
        changed = true;  // every event watched for is a change of entries
    }
}

bool SysfsPower::LayoutChanged() {
    if (!listed_) return true;
    const bool hearingKernel = options_.ueventSocket == kKernelUevents && ueventFd_ >= 0;
    const double relistEvery = hearingKernel && options_.relistSecondsHearingKernel > 0
                                   ? options_.relistSecondsHearingKernel
                                   : options_.relistSeconds;
    if (MonotonicSeconds() - listedAt_ >= relistEvery) return true;
    if (!options_.pollForChanges && !changesNoted_.exchange(false, std::memory_order_relaxed)) return false;
    pollfd fds[2] = {{ueventFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
    if (ueventFd_ < 0 && inotifyFd_ < 0) return false;
    if (::poll(fds, 2, 0) <= 0) return false;
    bool changed = false;
    if (fds[0].revents != 0 && DrainUevents()) changed = true;
    if (fds[1].revents != 0 && DrainInotify()) changed = true;
    return changed;
}

void SysfsPower::Read(SYSTEM_POWER_STATUS& status) {
    bool fresh = false;
    if (LayoutChanged()) {
        List();
        fresh = true;
    }
    Evaluate(status);
    // A kept attribute that stopped reading: its supply went away.
    if (staleRead_ && !fresh) {
        List();
        Evaluate(status);
    }
}

std::string SysfsPower::Explain(SYSTEM_POWER_STATUS& status) {
    std::string explanation;
    explain_ = &explanation;
    Note("reading ", options_.root);
    List();
    Evaluate(status);
    explain_ = nullptr;
    return explanation;
}

void SysfsPower::NoteRead(Supply& supply, Attribute attribute, bool ok) {
    if (explain_ == nullptr) return;
    std::string& line = seen_;
    line += line.empty() ? ": " : ", ";
    line += kAttributeNames[attribute];
    if (supply.fd[attribute] == kAbsent) {
        line += " not there";
    } else if (unread_) {
        line += " cannot be read";
    } else {
        line += ok ? " " : " '";
        for (char c : Text())
            line += c >= 0x20 && c < 0x7F ? c : '?';
        if (!ok) line += "' makes no sense";
    }
}

bool SysfsPower::ReadNumberNoted(Supply& supply, Attribute attribute, std::int64_t& value) {
    const bool ok = ReadNumber(supply, attribute, value);
    NoteRead(supply, attribute, ok);
    return ok;
}

bool SysfsPower::ReadTextNoted(Supply& supply, Attribute attribute) {
    const bool ok = ReadText(supply, attribute);
    NoteRead(supply, attribute, ok);
    return ok;
}

void SysfsPower::NoteSupply(const Supply& supply, std::string_view verdict) {
    if (explain_ == nullptr) return;
    Note(supply.name, seen_, ": ", verdict);
    seen_.clear();
}

void SysfsPower::Evaluate(SYSTEM_POWER_STATUS& status) {
    status = SYSTEM_POWER_STATUS{};
    status.ACLineStatus = kUnknown;
    status.BatteryFlag = kUnknown;
    status.BatteryLifePercent = kUnknown;
    status.BatteryLifeTime = 0xFFFFFFFFu;
    status.BatteryFullLifeTime = 0xFFFFFFFFu;
    staleRead_ = false;
    seen_.clear();
    if (rootFd_ < 0) {
        Note("AC line 255, level 255: the folder cannot be read");
        return;
    }

    int adapters = 0, adaptersOnline = 0, adaptersUnknown = 0;
    for (Supply& supply : supplies_) {
        if (supply.kind != Kind::ExternalPower) continue;
        ++adapters;
        std::int64_t online = 0;
        if (!ReadNumberNoted(supply, kOnline, online) || online < 0 || online > 2) {
            ++adaptersUnknown;
            NoteSupply(supply, "cannot tell whether it is online");
        } else if (online != 0) {  // 2 is "online, programmable" on USB ports
            ++adaptersOnline;
            NoteSupply(supply, "online");
        } else {
            NoteSupply(supply, "offline");
        }
    }

    // The batteries' status is needed only when the external power cannot
    // tell: none there, or none online and some that cannot be read.
    const bool adaptersTell = adapters > 0 && (adaptersOnline > 0 || adaptersUnknown == 0);
    int batteries = 0, discharging = 0, charging = 0;
    int sensible = 0, lastPercent = -1, percentSum = 0;
    bool allEnergy = true, allCharge = true, overflow = false;
    Pair energySum, chargeSum;
    for (Supply& supply : supplies_) {
        if (supply.kind != Kind::Battery) continue;
        std::int64_t present = 1;
        if (ReadNumberNoted(supply, kPresent, present) && present == 0) {
            NoteSupply(supply, "left out, not present");
            continue;
        }
        ++batteries;
        if (!adaptersTell && ReadTextNoted(supply, kStatus)) {
            if (TextIs("Discharging"))
                ++discharging;
            else if (TextIs("Charging") || TextIs("Full") || TextIs("Not charging"))
                ++charging;
        }

        BatteryFigures b;
        bool fromDesign = false;
        const auto readPair = [&](Attribute now, Attribute full, Attribute design, Pair& pair) {
            std::int64_t n = 0, f = 0;
            if (!ReadNumberNoted(supply, now, n)) return;
            // The design capacity stands in only for a full one that is not
            // there; one that reads as nonsense leaves the pair invalid.
            if (!ReadNumberNoted(supply, full, f)) {
                if (!unread_ || !ReadNumberNoted(supply, design, f)) return;
                fromDesign = true;
            }
            if (PercentOf(n, f) >= 0) pair = {true, n, f};
        };
        readPair(kEnergyNow, kEnergyFull, kEnergyFullDesign, b.energy);
        if (b.energy.valid) {
            b.percent = PercentOf(b.energy.now, b.energy.full);
        } else {
            fromDesign = false;
            readPair(kChargeNow, kChargeFull, kChargeFullDesign, b.charge);
            if (b.charge.valid) b.percent = PercentOf(b.charge.now, b.charge.full);
        }
        const char* how = b.energy.valid ? "energy" : b.charge.valid ? "charge" : "";
        std::int64_t capacity = 0;
        if (b.percent < 0 || fromDesign) {
            // The kernel's own level, worked out from the design capacity
            // where the full one cannot be read, is the one to show.
            if (ReadNumberNoted(supply, kCapacity, capacity) && capacity >= 0 && capacity <= 100) {
                b.percent = static_cast<int>(capacity);
                how = "capacity";
            } else if (fromDesign) {
                how = "the design capacity";
            }
        }
        if (b.percent < 0) {  // numbers that make no sense: left out
            NoteSupply(supply, "left out, no level that makes sense");
            continue;
        }
        if (explain_ != nullptr) NoteSupply(supply, "counted, level " + std::to_string(b.percent) + "% from " + how);

        ++sensible;
        lastPercent = b.percent;
        percentSum += b.percent;
        if (!b.charge.valid && !b.energy.valid) {
            // Only a level: no sum can include it.
            allEnergy = allCharge = false;
            continue;
        }
        if (b.charge.valid) {
            if (allCharge && !AddInto(chargeSum, b.charge)) overflow = true;
            // Energy from charge, at the design voltage, else the present one.
            std::int64_t volts = 0;
            bool haveVolts = (ReadNumberNoted(supply, kVoltageMinDesign, volts) && volts > 0) ||
                             (ReadNumberNoted(supply, kVoltageNow, volts) && volts > 0);
            if (haveVolts) b.energy = EnergyOf(b.charge, volts);
            if (explain_ != nullptr && !seen_.empty())
                NoteSupply(supply, b.energy.valid ? "its charge as energy, " + std::to_string(b.energy.now) + " of " +
                                                        std::to_string(b.energy.full) + " µWh"
                                                  : "no voltage to turn its charge into energy");
        } else {
            allCharge = false;
        }
        if (!b.energy.valid)
            allEnergy = false;
        else if (allEnergy && !AddInto(energySum, b.energy))
            overflow = true;
    }

    if (batteries == 0) {
        // A desk machine.
        status.ACLineStatus = 1;
        status.BatteryFlag = 128;
        Note("AC line 1, level 255: no battery, a desk machine");
        return;
    }

    const char* acWhy = nullptr;
    if (adaptersOnline > 0) {
        status.ACLineStatus = 1;
        acWhy = "external power online";
    } else if (adaptersTell) {
        status.ACLineStatus = 0;
        acWhy = "all external power offline";
    } else {
        status.ACLineStatus = discharging > 0 ? 0 : charging > 0 ? 1 : kUnknown;
        acWhy = adapters == 0 ? "no external power, so the batteries' status: "
                              : "no external power online and some that cannot tell, so the batteries' status: ";
    }
    if (explain_ != nullptr) {
        std::string why = acWhy;
        if (!adaptersTell)
            why += discharging > 0 ? "one discharging" : charging > 0 ? "charging, full or not charging" : "none says";
        Note("AC line ", std::to_string(status.ACLineStatus), status.ACLineStatus == kUnknown ? " (cannot tell)" : "",
             ": ", why);
    }

    int percent = -1;
    const char* levelWhy = "no battery with a level that makes sense";
    if (sensible == 1) {
        percent = lastPercent;
        levelWhy = "the one battery counted";
    } else if (sensible > 1 && overflow) {
        percent = -1;  // sums beyond any real battery: cannot tell
        levelWhy = "the batteries' sums are beyond any real battery";
    } else if (sensible > 1 && allEnergy) {
        percent = PercentOf(energySum.now, energySum.full);
        levelWhy = "the batteries combined by energy";
    } else if (sensible > 1 && allCharge) {
        percent = PercentOf(chargeSum.now, chargeSum.full);
        levelWhy = "the batteries combined by charge";
    } else if (sensible > 1) {
        percent = (percentSum + sensible / 2) / sensible;
        levelWhy = "the batteries' levels averaged (not all give energy or charge)";
    }
    if (percent >= 0) {
        status.BatteryLifePercent = static_cast<std::uint8_t>(percent);
        status.BatteryFlag = percent > 66 ? 1 : percent < 5 ? 4 : percent < 33 ? 2 : 0;
    }
    if (explain_ != nullptr)
        Note("level ", percent >= 0 ? std::to_string(percent) + "%" : "255 (cannot tell)", ": ", levelWhy);
}

}  // namespace kelvo
