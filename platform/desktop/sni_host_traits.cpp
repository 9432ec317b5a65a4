#include "platform/desktop/sni_host_traits.h"

#include <cctype>

namespace kelvo {

namespace {

// xfce4-panel's tray runs as a plug-in process named panel-<n>-systray.
bool IsXfceTrayPlugin(const std::string& program) {
    const std::string head = "panel-", tail = "-systray";
    if (program.size() <= head.size() + tail.size() || program.compare(0, head.size(), head) != 0 ||
        program.compare(program.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = head.size(); i < program.size() - tail.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(program[i]))) return false;
    return true;
}

}  // namespace

SniHostTraits SniHostTraitsOf(const std::string& program) {
    SniHostTraits t;
    if (IsXfceTrayPlugin(program) || program == "xfce4-panel") {
        t.newestFirst = true;
        t.scalesLargestDown = true;
        t.xfconfIconSize = true;
    } else if (program == "lxqt-panel" || program == "waybar") {
        t.scalesLargestDown = true;
    } else if (program == "gnome-shell") {
        // The AppIndicator extension puts each new item at the start of
        // the panel's status area.
        t.newestFirst = true;
        t.needsMenu = true;
        t.showsNoTips = true;
        t.registerByPath = true;
    } else if (program == "kded5" || program == "plasmashell") {
        // Plasma's watcher runs in kded5; its tray draws icons at the
        // small-medium size.
        t.slot = 22;
    }
    return t;
}

}  // namespace kelvo
