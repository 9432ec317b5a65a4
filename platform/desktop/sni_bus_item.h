// One StatusNotifierItem on a connection of its own: the item's object
// (org.kde.StatusNotifierItem) and its menu's (com.canonical.dbusmenu),
// its well-known name, and the signals that tell hosts of a change.
#pragma once

#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/sd_bus_loop.h"
#include "platform/desktop/sni_menu_layout.h"
#include "platform/desktop/sni_pixmaps.h"

namespace kelvo {

// What the item's Menu property offers.
enum class SniMenuMode {
    None,   // no menu: hosts send presses
    Empty,  // a menu with nothing in it, for hosts that show no item without one
    Full,   // mnuKelvo's items, drawn by the host
};

class SniBusItem {
public:
    struct Hooks {
        // A press the host sent (Activate, SecondaryActivate, ContextMenu),
        // with the point it gave. Called from inside the bus's dispatch:
        // hand it on, do not wait in it.
        std::function<void(SniPressKind, int x, int y)> press;
        // An item of the full menu was clicked (from inside the dispatch).
        std::function<void(int menuId)> menuClicked;
        // The host is about to show the menu: the state may change now.
        std::function<void()> aboutToShow;
        // The host says it has opened or closed the menu (the "opened" and
        // "closed" events on the root; from inside the dispatch).
        std::function<void()> menuOpenedOrClosed;
        // The well-known name was taken (true) or refused (false).
        std::function<void(bool)> named;
        // The connection ended (from the loop).
        std::function<void()> dead;
        // A host read one of the item's properties, the first time since
        // ExpectRead (from inside the dispatch).
        std::function<void()> read;
    };

    SniBusItem(EventLoop& loop, std::string busName, std::string id, std::string title, Hooks hooks);
    ~SniBusItem();
    SniBusItem(const SniBusItem&) = delete;
    SniBusItem& operator=(const SniBusItem&) = delete;

    // Connects to the session bus, exports the objects and asks for the
    // name; false when there is no bus to connect to.
    bool Open();
    BusOnLoop* Connection() { return bus_.get(); }
    const std::string& BusName() const { return busName_; }
    bool Named() const { return named_; }
    // The bus refused the name (or the connection ended before it came).
    bool Refused() const { return refused_; }
    // From now on the next read of a property is told through hooks.read.
    void ExpectRead() { read_ = false; }
    bool Read() const { return read_; }

    void SetPixmaps(std::vector<SniPixmap> pixmaps);
    void SetToolTip(const std::string& tip);
    void SetMenuMode(SniMenuMode mode);
    void SetMenuState(const SniMenuState& state);
    SniMenuMode MenuMode() const { return menuMode_; }

    // The objects' C entry points.
    struct Callbacks;

private:
    friend struct Callbacks;
    void Emit(const char* member);
    void MenuChanged(const std::vector<SniMenuNode>& before);

    EventLoop& loop_;
    std::string busName_;
    std::string id_;
    std::string title_;
    Hooks hooks_;
    std::unique_ptr<BusOnLoop> bus_;
    sd_bus_slot* itemSlot_ = nullptr;
    sd_bus_slot* menuSlot_ = nullptr;
    sd_bus_slot* rootSlot_ = nullptr;
    bool named_ = false;
    bool refused_ = false;
    bool read_ = false;
    std::vector<SniPixmap> pixmaps_;
    std::string tip_;
    SniMenuMode menuMode_ = SniMenuMode::None;
    SniMenuState menuState_;
    std::uint32_t revision_ = 1;
};

// The items' object paths.
inline constexpr const char* kSniItemPath = "/StatusNotifierItem";
inline constexpr const char* kSniMenuPath = "/MenuBar";

}  // namespace kelvo
