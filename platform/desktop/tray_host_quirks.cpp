#include "platform/desktop/tray_host_quirks.h"

#include <array>

namespace kelvo {

namespace {

constexpr TrayHostQuirks kDefault{};

// Seen in each host's own code and on its screen; docs/desktop.md says
// where.
constexpr std::array kHosts{
    // Its systray plugin sorts items newest first and scales the largest
    // pixmap down to its icon-size.
    TrayHostEntry{"panel-*-systray", {.newestFirst = true, .scalesLargestDown = true}},
    TrayHostEntry{"xfce4-panel", {.newestFirst = true, .scalesLargestDown = true}},
    TrayHostEntry{"lxqt-panel", {.scalesLargestDown = true}},
    // Activate's point is local to the bar's Wayland surface.
    TrayHostEntry{"waybar", {.scalesLargestDown = true, .activatePoint = ActivatePoint::SurfaceLocal}},
    // mate-panel's notification area runs out of process; its Activate
    // passes the press relative to the icon.
    TrayHostEntry{"notification-area-applet", {.activatePoint = ActivatePoint::IconRelative}},
    TrayHostEntry{"mate-panel", {.activatePoint = ActivatePoint::IconRelative}},
    // The AppIndicator extension inserts each new item before the older
    // ones and shows no tooltips.
    TrayHostEntry{"gnome-shell", {.newestFirst = true, .showsTips = false}},
    // Plasma's watcher lives in kded5; plasmashell scales every picture to
    // its panel's icon size.
    TrayHostEntry{"kded5", {.drawsAt = 22}},
};

// comm holds at most 15 bytes of the name.
constexpr std::size_t kCommLength = 15;

bool Matches(std::string_view pattern, std::string_view program) {
    if (const auto star = pattern.find('*'); star != std::string_view::npos) {
        const std::string_view head = pattern.substr(0, star), tail = pattern.substr(star + 1);
        return program.size() >= head.size() + tail.size() && program.starts_with(head) && program.ends_with(tail);
    }
    if (program == pattern) return true;
    return program.size() == kCommLength && pattern.size() > kCommLength && pattern.starts_with(program);
}

}  // namespace

std::span<const TrayHostEntry> TrayHostTable() { return kHosts; }

const TrayHostQuirks& TrayHostQuirksOf(std::string_view program) {
    if (program.empty()) return kDefault;
    for (const TrayHostEntry& entry : kHosts)
        if (Matches(entry.program, program)) return entry.quirks;
    return kDefault;
}

std::vector<PixmapOffer> PixmapsFor(const TrayHostQuirks& host, int slot, int art, int largestMade) {
    std::vector<PixmapOffer> offers;
    if (art <= 0) return offers;
    if (host.drawsAt > 0) {
        // One canvas the size it draws at, the art whole inside it: what it
        // gets at its own size it does not scale.
        const int canvas = slot > 0 ? slot : host.drawsAt;
        offers.push_back({canvas, canvas >= art ? canvas / art : 1});
        return offers;
    }
    int largest = largestMade;
    // Where the slot's size cannot be read, the art's own size shows 1:1
    // in any slot (these hosts do not scale up).
    if (host.scalesLargestDown) largest = slot >= art ? slot : art;
    for (int scale = 1; art * scale <= largest; ++scale)
        offers.push_back({art * scale, scale});
    if (offers.empty()) offers.push_back({art, 1});
    return offers;
}

}  // namespace kelvo
