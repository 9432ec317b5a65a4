// Where the menu opens for a press on an icon, from what kelvo knows at
// the press; the UI process places the menu beside the answer (below or
// above it, inside the monitor it lies on), never under the pointer.
//
// Hosts pass Activate(x, y) in all sorts of coordinates (relative to the
// icon, local to a Wayland bar), so a point that cannot be the icon's is
// not trusted: on X11 the pointer's place at the press is where the icon
// is; under Xwayland the pointer is not seen over a Wayland bar, so a
// host's point is taken only from a host that gives screen coordinates,
// and otherwise the menu goes to the tray end of the bar.
#pragma once

#include <optional>

#include "platform/desktop/sni_host_traits.h"
#include "platform/desktop/ui_link.h"
#include "platform/desktop/xembed_tray.h"

namespace kelvo {

struct PressPoint {
    int x = 0;
    int y = 0;
};

struct PressFacts {
    XRect slot;                           // the XEmbed icon's slot; empty for none
    std::optional<PressPoint> activate;   // Activate's point, as the host sent it
    ActivatePoint hostPoint = ActivatePoint::Screen;
    std::optional<PressPoint> pointer;    // at the press; none under Xwayland
    XRect screen;                         // the root window; empty without X11
    std::optional<XRect> workArea;        // the desktop less the bars (_NET_WORKAREA)
};

// A point further than this from the pointer at the press is not the
// icon's: more than a slot and its neighbour's.
constexpr int kActivateSlack = 48;
// How thick a bar is taken to be when nothing tells (waybar's and GNOME's
// default).
constexpr int kDefaultBarThickness = 26;

MenuAnchor PressAnchor(const PressFacts& facts);

}  // namespace kelvo
