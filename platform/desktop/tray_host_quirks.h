// What sets one StatusNotifierItem host apart from the others, known by the
// program that owns the org.kde.StatusNotifierWatcher name (its
// /proc/<pid>/comm, as the bus's GetConnectionUnixProcessID gives it).
// No toolkit: the resident looks its host up here whenever the watcher's
// owner changes, and hands the answer to MenuAnchor (menu_anchor.h) with
// each Activate.
//
//     const TrayHostQuirks& host = TrayHostQuirksOf(comm);
//     if (host.newestFirst) register the items in reverse;
//     offer the pixmaps PixmapsFor(host, slotIfKnown, 16, 64) lists;
//
// An unknown program gets the defaults, which are what the specification
// of the protocol says a host does.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace kelvo {

// What the x, y of Activate(x, y) are.
enum class ActivatePoint {
    Screen,        // the press in screen coordinates, as the protocol says
    IconRelative,  // relative to the icon's own top-left corner
    SurfaceLocal,  // in the coordinates of the host's own surface (a Wayland bar)
};

struct TrayHostQuirks {
    // Lists the newest item first: register the items in reverse there.
    bool newestFirst = false;
    // Takes the largest pixmap offered and smooths it down to its slot,
    // never up: offer only sizes that fit the slot.
    bool scalesLargestDown = false;
    ActivatePoint activatePoint = ActivatePoint::Screen;
    // Shows an item's ToolTip when the pointer rests on it.
    bool showsTips = true;
    // The pixel size the host draws an item's picture at in its default
    // panel, when it scales whatever it is given to that size; 0: it draws
    // a pixmap at its own size.
    int drawsAt = 0;
};

struct TrayHostEntry {
    // The program's name; a trailing '*' matches any rest (xfce4-panel's
    // plugin processes are named panel-<n>-systray, comm cuts names at 15).
    std::string_view program;
    TrayHostQuirks quirks;
};

// Every host known, in one table.
std::span<const TrayHostEntry> TrayHostTable();

// The quirks of the program that owns the watcher; the defaults when it is
// not in the table.
const TrayHostQuirks& TrayHostQuirksOf(std::string_view program);

// One pixmap to offer: a square canvas, the art drawn in its middle at a
// whole scale.
struct PixmapOffer {
    int canvas = 0;
    int scale = 1;
    bool operator==(const PixmapOffer&) const = default;
};

// The pixmaps to offer there, smallest first: `slot` is the host's icon
// size read from its own settings (0 when it cannot be read), `art` the
// pictures' own size, `largestMade` the largest canvas worth making.
std::vector<PixmapOffer> PixmapsFor(const TrayHostQuirks& host, int slot, int art, int largestMade);

// Whether Activate's point can be taken as the press's place on the screen.
inline bool ActivateIsScreenPoint(const TrayHostQuirks& host) { return host.activatePoint == ActivatePoint::Screen; }

}  // namespace kelvo
