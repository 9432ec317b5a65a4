// What sets one StatusNotifierItem host apart, by the name of the program
// that owns the watcher (its /proc/PID/comm, as the bus's
// GetConnectionUnixProcessID gives it). Every host known is in one table;
// an unknown program gets the defaults, which are what the protocol says a
// host does.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/sni_tray.h"

namespace kelvo {

// What the x, y of Activate(x, y) are.
enum class ActivatePoint {
    Screen,        // the press in screen coordinates, as the protocol says
    IconRelative,  // relative to the icon's own top-left corner
    SurfaceLocal,  // in the coordinates of the host's own surface (a Wayland bar)
};

struct SniHostTraits {
    // Lists the newest item first: items are registered in reverse there.
    bool newestFirst = false;
    // Scales the largest pixmap down to its slot (smoothing it) and never
    // up: only sizes that fit its slot are offered there.
    bool scalesLargestDown = false;
    // Its tray's icon size is a setting of xfce4-panel's (xfconf).
    bool xfconfIconSize = false;
    // The slot's size in pixels when the host is known to draw at one; 0
    // when it is not known.
    int slot = 0;
    // Shows an item only once it has a menu, and draws the menu itself
    // on a primary press (sending no Activate then): the time item's menu
    // is exported there, and the level item gets one with nothing in it.
    bool needsMenu = false;
    // Shows no tips: the tip's text leads the exported menu instead.
    bool showsNoTips = false;
    // Items are registered by their object path (the watcher takes the
    // sender for the name): registered by a well-known name, the
    // AppIndicator extension can lose an item in a race between its name
    // watch and its first read of the item's properties.
    bool registerByPath = false;
    ActivatePoint activatePoint = ActivatePoint::Screen;
};

struct SniHostEntry {
    // The program's name; a '#' stands for one or more digits (xfce4-panel's
    // plug-in processes are named panel-<n>-systray). A name longer than
    // comm's 15 bytes is also found by its first 15.
    std::string_view program;
    SniHostTraits traits;
};

std::span<const SniHostEntry> SniHostTable();

// The traits of the program that owns the watcher; the defaults when it is
// not in the table.
const SniHostTraits& SniHostTraitsOf(std::string_view program);

// The pixmap sizes offered there, for art of `art`'s size: `slotRead` is
// the tray's icon size read from the host's own settings, 0 when unknown.
std::vector<int> SniPixmapSizes(const SniHostTraits& host, int slotRead, const SniPicture& art);

}  // namespace kelvo
