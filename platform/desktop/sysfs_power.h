// The power status from the kernel's power-supply class folder
// (/sys/class/power_supply on a real machine).
//
// AC line: any adapter (type Mains or USB*) online means AC; adapters
// present and none online means battery; with no adapter at all the
// batteries' status decides (Charging, Full, Not charging: AC; Discharging:
// battery). Level: the system batteries together, energy_now/energy_full,
// else charge_now/charge_full, else capacity. No battery at all reads as a
// desk machine: AC 1, level 255. Whatever cannot be read or makes no sense
// gives 255 for that field.
//
// The folder is read afresh on every call with plain system calls into
// buffers the reader owns, so a steady tick allocates nothing and spawns
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace kelvo {

inline constexpr const char* kPowerSupplyRoot = "/sys/class/power_supply";

class SysfsPower {
public:
    explicit SysfsPower(std::string root = kPowerSupplyRoot);

    const std::string& Root() const { return root_; }

    // Fills ACLineStatus and BatteryLifePercent; the other fields are set
    // to their "unknown" values.
    void Read(SYSTEM_POWER_STATUS& status);

private:
    // Reads <root>/<supply>/<attribute> into text_, without the trailing
    // newline; false when it cannot be read.
    bool ReadAttribute(int rootFd, std::string_view supply, std::string_view attribute);
    bool ReadNumber(int rootFd, std::string_view supply, std::string_view attribute,
                    std::int64_t& value);

    std::string root_;
    std::array<char, 8192> dirents_{};  // getdents64 records
    std::array<char, 512> path_{};      // "<supply>/<attribute>"
    std::array<char, 128> text_{};      // one attribute's contents
    std::size_t textLength_ = 0;
};

// Level in percent from now/full, rounded to the nearest and capped at 100;
// -1 when full is not positive or now is negative.
int PercentOf(std::int64_t now, std::int64_t full);

}  // namespace kelvo
