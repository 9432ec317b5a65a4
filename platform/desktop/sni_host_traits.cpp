#include "platform/desktop/sni_host_traits.h"

#include <array>
#include <cctype>

#include "platform/desktop/sni_pixmaps.h"

namespace kelvo {

namespace {

constexpr SniHostTraits kDefault{};

// Seen in each host's own code and on its screen; docs/status-notifier.md
// says what each gets and why.
constexpr std::array kHosts{
    // It lists the newest first and scales the largest pixmap down.
    SniHostEntry{"panel-#-systray", {.newestFirst = true, .scalesLargestDown = true, .xfconfIconSize = true}},
    SniHostEntry{"xfce4-panel", {.newestFirst = true, .scalesLargestDown = true, .xfconfIconSize = true}},
    SniHostEntry{"lxqt-panel", {.scalesLargestDown = true}},
    // Activate's point is local to the bar's own surface.
    SniHostEntry{"waybar", {.scalesLargestDown = true, .activatePoint = ActivatePoint::SurfaceLocal}},
    // mate-panel's notification area runs as a process of its own; its
    // Activate passes the press relative to the icon.
    SniHostEntry{"notification-area-applet", {.activatePoint = ActivatePoint::IconRelative}},
    SniHostEntry{"mate-panel", {.activatePoint = ActivatePoint::IconRelative}},
    // The AppIndicator extension puts each new item at the start of the
    // panel's status area.
    SniHostEntry{"gnome-shell",
                 {.newestFirst = true, .needsMenu = true, .showsNoTips = true, .registerByPath = true}},
    // Plasma's watcher runs in kded5; its tray draws icons at the
    // small-medium size.
    SniHostEntry{"kded5", {.slot = 22}},
    SniHostEntry{"plasmashell", {.slot = 22}},
};

// comm holds at most 15 bytes of the name.
constexpr std::size_t kCommLength = 15;

bool Matches(std::string_view pattern, std::string_view program) {
    if (const auto hash = pattern.find('#'); hash != std::string_view::npos) {
        const std::string_view head = pattern.substr(0, hash), tail = pattern.substr(hash + 1);
        if (program.size() <= head.size() + tail.size() || !program.starts_with(head) || !program.ends_with(tail))
            return false;
        for (const char c : program.substr(head.size(), program.size() - head.size() - tail.size()))
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return true;
    }
    if (program == pattern) return true;
    return program.size() == kCommLength && pattern.size() > kCommLength && pattern.starts_with(program);
}

}  // namespace

std::span<const SniHostEntry> SniHostTable() { return kHosts; }

const SniHostTraits& SniHostTraitsOf(std::string_view program) {
    if (program.empty()) return kDefault;
    for (const SniHostEntry& entry : kHosts)
        if (Matches(entry.program, program)) return entry.traits;
    return kDefault;
}

std::vector<int> SniPixmapSizes(const SniHostTraits& host, int slotRead, const SniPicture& art) {
    if (host.scalesLargestDown) {
        // Where the slot's size cannot be read, the art's own size shows
        // 1:1 in any slot (these hosts do not scale up).
        return SniWholeMultiples(art, slotRead >= art.width ? slotRead : art.width);
    }
    if (host.slot > 0) {
        std::vector<int> sizes;
        for (int scale = 1; scale <= 4; ++scale)
            sizes.push_back(host.slot * scale);
        return sizes;
    }
    return SniWholeMultiples(art, 64);
}

}  // namespace kelvo
