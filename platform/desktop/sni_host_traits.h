// What sets one StatusNotifierItem host apart, by the name of the program
// that owns the watcher (its /proc/PID/comm).
#pragma once

#include <string>

namespace kelvo {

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
};

SniHostTraits SniHostTraitsOf(const std::string& program);

}  // namespace kelvo
