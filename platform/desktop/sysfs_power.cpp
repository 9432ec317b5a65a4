/*
 * Walks the power-supply folder once per Read, sorts its entries by type into adapters and system
 * batteries, and folds the tallies into one status after the walk. ReadAttribute builds a path in
 * path_ and leaves the trimmed contents in text_ and textLength_, where ReadNumber parses them.
 * Those buffers are reused, so a view into text_ holds only until the next ReadAttribute or
 * ReadNumber, and one object must not serve two threads at once. If the folder will not open, the
 * unknown values stored first simply remain.
 */
#include "platform/desktop/sysfs_power.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <utility>

namespace kelvo {

namespace {

constexpr std::uint8_t kUnknown = 255;

enum class SupplyKind { Other, Adapter, Battery };

SupplyKind KindOf(std::string_view type) {
    if (type == "Battery") return SupplyKind::Battery;
    // USB covers the kernel's USB, USB_C, USB_PD, USB_DCP, ... types.
    if (type == "Mains" || type.substr(0, 3) == "USB") return SupplyKind::Adapter;
    return SupplyKind::Other;
}

// One battery's own level, for batteries that cannot be summed together.
struct Level {
    bool known = false;
    int percent = 0;
};

// Closes its descriptor on leaving the scope. Copying is deleted because two owners would close
// the same number twice. A negative number is accepted, so a failed open can be wrapped first and
// checked after.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

int PercentOf(std::int64_t now, std::int64_t full) {
    // Real sysfs values are micro-units far below 2^50; larger ones are not
    // a reading (and would overflow the product).
    constexpr std::int64_t kLargest = std::int64_t{1} << 50;
    if (full <= 0 || now < 0 || full > kLargest || now > kLargest) return -1;
    // Adding half of full makes the truncating division round to nearest: 2 of 3 gives (200 + 1) /
    // 3 = 67, not 66.
    std::int64_t percent = (now * 100 + full / 2) / full;
    return percent > 100 ? 100 : static_cast<int>(percent);
}

SysfsPower::SysfsPower(std::string root) : root_(std::move(root)) {}

bool SysfsPower::ReadAttribute(int rootFd, std::string_view supply, std::string_view attribute) {
    // Cleared first so that a failure leaves an empty text, not the previous attribute's.
    textLength_ = 0;
    if (supply.size() + 1 + attribute.size() + 1 > path_.size()) return false;
    char* p = path_.data();
    std::memcpy(p, supply.data(), supply.size());
    p[supply.size()] = '/';
    std::memcpy(p + supply.size() + 1, attribute.data(), attribute.size());
    p[supply.size() + 1 + attribute.size()] = '\0';

    // O_NOFOLLOW refuses a link only in the last part of the path, so supply entries that are
    // themselves links still work.
    FdCloser fd(::openat(rootFd, path_.data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) return false;
    ssize_t n = ::read(fd.get(), text_.data(), text_.size());
    // An attribute that fills the whole buffer is not one we know.
    if (n < 0 || static_cast<std::size_t>(n) >= text_.size()) return false;
    std::size_t len = static_cast<std::size_t>(n);
    while (len > 0 && (text_[len - 1] == '\n' || text_[len - 1] == ' ' || text_[len - 1] == '\t' ||
                       text_[len - 1] == '\r'))
        --len;
    textLength_ = len;
    return true;
}

bool SysfsPower::ReadNumber(int rootFd, std::string_view supply, std::string_view attribute,
                            std::int64_t& value) {
    if (!ReadAttribute(rootFd, supply, attribute) || textLength_ == 0) return false;
    const char* first = text_.data();
    const char* last = first + textLength_;
    auto [end, ec] = std::from_chars(first, last, value);
    // The whole text must be a number: "12x" is refused, although value already holds 12, so
    // callers use it only after a true result.
    return ec == std::errc() && end == last;
}

void SysfsPower::Read(SYSTEM_POWER_STATUS& status) {
    status = SYSTEM_POWER_STATUS{};
    status.ACLineStatus = kUnknown;
    status.BatteryFlag = kUnknown;
    status.BatteryLifePercent = kUnknown;
    status.BatteryLifeTime = 0xFFFFFFFFu;
    status.BatteryFullLifeTime = 0xFFFFFFFFu;

    FdCloser rootFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0) return;

    int adapters = 0, adaptersOnline = 0, adaptersUnknown = 0;
    int batteries = 0, discharging = 0, charging = 0;
    bool allEnergy = true, allCharge = true, allLevels = true;
    std::int64_t energyNow = 0, energyFull = 0, chargeNow = 0, chargeFull = 0;
    int levelSum = 0;

    for (;;) {
        ssize_t got = ::getdents64(rootFd.get(), dirents_.data(), dirents_.size());
        if (got <= 0) break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(dirents_.data() + offset);
            // Records differ in length; stepping on before the checks lets each continue below
            // move to the next one.
            offset += entry->d_reclen;
            std::string_view name(entry->d_name);
            if (name.empty() || name[0] == '.') continue;
            if (!ReadAttribute(rootFd.get(), name, "type")) continue;
            SupplyKind kind = KindOf(std::string_view(text_.data(), textLength_));

            if (kind == SupplyKind::Adapter) {
                ++adapters;
                std::int64_t online = 0;
                // An unreadable value is counted apart from "offline", so it can later yield
                // unknown where a plain 0 means battery.
                if (!ReadNumber(rootFd.get(), name, "online", online) || online < 0 || online > 2)
                    ++adaptersUnknown;
                else if (online != 0)  // 2 is "online, fixed" on some USB ports
                    ++adaptersOnline;
                continue;
            }
            if (kind != SupplyKind::Battery) continue;

            // A mouse or headset battery says scope "Device"; it does not power us.
            if (ReadAttribute(rootFd.get(), name, "scope") &&
                std::string_view(text_.data(), textLength_) == "Device")
                continue;
            std::int64_t present = 1;
            if (ReadNumber(rootFd.get(), name, "present", present) && present == 0) continue;
            ++batteries;

            if (ReadAttribute(rootFd.get(), name, "status")) {
                std::string_view s(text_.data(), textLength_);
                if (s == "Discharging")
                    ++discharging;
                else if (s == "Charging" || s == "Full" || s == "Not charging")
                    ++charging;
            }

            Level own;
            std::int64_t now = 0, full = 0;
            // Energy and charge are in different units, so each has its own sums, and one battery
            // lacking a usable pair rules that sum out for all of them.
            if (ReadNumber(rootFd.get(), name, "energy_now", now) &&
                ReadNumber(rootFd.get(), name, "energy_full", full) && PercentOf(now, full) >= 0) {
                energyNow += now;
                energyFull += full;
                own = {true, PercentOf(now, full)};
            } else {
                allEnergy = false;
            }
            if (ReadNumber(rootFd.get(), name, "charge_now", now) &&
                ReadNumber(rootFd.get(), name, "charge_full", full) && PercentOf(now, full) >= 0) {
                chargeNow += now;
                chargeFull += full;
                if (!own.known) own = {true, PercentOf(now, full)};
            } else {
                allCharge = false;
            }
            std::int64_t capacity = 0;
            if (!own.known && ReadNumber(rootFd.get(), name, "capacity", capacity) &&
                capacity >= 0 && capacity <= 100)
                own = {true, static_cast<int>(capacity)};
            if (own.known)
                levelSum += own.percent;
            else
                allLevels = false;
        }
    }

    if (batteries == 0) {
        // A desk machine.
        status.ACLineStatus = 1;
        status.BatteryFlag = 128;
        return;
    }

    // One online adapter settles it. With none online, a single unreadable one leaves the line
    // unknown, since it may be the one supplying power.
    if (adapters > 0)
        status.ACLineStatus = adaptersOnline > 0 ? 1 : adaptersUnknown > 0 ? kUnknown : 0;
    else
        status.ACLineStatus = discharging > 0 ? 0 : charging > 0 ? 1 : kUnknown;

    int percent = -1;
    // Summing before dividing weights batteries by size: 10 of 20 and 80 of 80 give 90 percent,
    // where averaging 50 and 100 would say 75. The plain average is the last resort; 51 and 80
    // give (131 + 1) / 2 = 66.
    if (allEnergy)
        percent = PercentOf(energyNow, energyFull);
    else if (allCharge)
        percent = PercentOf(chargeNow, chargeFull);
    else if (allLevels)
        percent = (levelSum + batteries / 2) / batteries;
    if (percent >= 0) {
        status.BatteryLifePercent = static_cast<std::uint8_t>(percent);
        // The bands are strict at their edges: 67 gives 1, 66 and 33 give 0, 32 and 5 give 2, 4
        // gives 4.
        status.BatteryFlag = percent > 66 ? 1 : percent < 5 ? 4 : percent < 33 ? 2 : 0;
        if (status.ACLineStatus == 1 && charging > 0) status.BatteryFlag |= 8;
    }
}

}  // namespace kelvo
