// Where the time icon is, for the menu to open beside it, from what the
// resident knows at a press. No toolkit: the caller gathers the facts from
// X11 (or Xwayland) and the bus, and places the menu beside the answer
// (below or above it, inside `output`), never under the pointer.
//
// Hosts pass Activate(x, y) in all sorts of coordinates (relative to the
// icon, local to a Wayland bar), so a point that cannot be the icon's is
// not trusted: on X11 the pointer's place at the press (QueryPointer, asked
// for when Activate arrives) is where the icon is; under Xwayland the
// pointer is not seen over a Wayland bar, so the menu goes to the bar's
// edge of the output, at the end of the bar where trays sit.
//
//     MenuAnchorFacts facts;
//     facts.slot = the XEmbed slot's rectangle, when the icon is docked;
//     facts.activate = {x, y} from Activate, when the host sent one;
//     facts.host = TrayHostQuirksOf(watcher owner's comm);
//     facts.pointer = QueryPointer's root_x, root_y (not under Xwayland);
//     facts.outputs = RandR's monitors (or the root window's size);
//     facts.workArea = _NET_WORKAREA, when the window manager sets it;
//     const MenuAnchorPlace at = MenuAnchor(facts);
//     menu's corner = MenuPlace(at.icon, menu size, at.output);
#pragma once

#include <optional>
#include <vector>

#include "platform/desktop/tray_host_quirks.h"

namespace kelvo {

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(ScreenPoint p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool Empty() const { return width <= 0 || height <= 0; }
    bool operator==(const ScreenRect&) const = default;
};

enum class ScreenEdge { Top, Bottom, Left, Right };

struct MenuAnchorFacts {
    std::optional<ScreenRect> slot;       // the XEmbed icon's slot
    std::optional<ScreenPoint> activate;  // Activate(x, y) as the host sent it
    TrayHostQuirks host;
    std::optional<ScreenPoint> pointer;  // at the press; none under Xwayland
    std::vector<ScreenRect> outputs;     // the monitors, in root coordinates
    std::optional<ScreenRect> workArea;  // the desktop less the bars
    // Where a bar is when nothing else tells (Xwayland: waybar's and GNOME's
    // default), and how thick it is then.
    ScreenEdge barEdge = ScreenEdge::Top;
    int barThickness = 26;
};

enum class AnchorSource { Slot, Activate, Pointer, BarEdge };

struct MenuAnchorPlace {
    ScreenRect icon;    // what the menu opens beside
    ScreenRect output;  // what the menu stays inside
    AnchorSource source = AnchorSource::BarEdge;
};

// A point further than this from the pointer at the press is not the
// icon's: more than a slot and its neighbour's.
constexpr int kActivateSlack = 48;

MenuAnchorPlace MenuAnchor(const MenuAnchorFacts& facts);

}  // namespace kelvo
