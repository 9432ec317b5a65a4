// The icons as XEmbed tray icons over xcb: each is a small window of ours
// that the tray manager (the owner of _NET_SYSTEM_TRAY_S<screen>) docks on
// request. The art is drawn at whole multiples of its 16 x 16 pixels,
// centred in whatever slot the tray gives, with no smoothing; the window
// asks for 16 x 16 so the two pictures sit together.
//
// Order: the icons are docked in the order they were added. Trays put them
// in orders of their own (some newest first), so once both slots hold still
// their places are compared, and if they read backwards both are docked
// afresh the other way round. A tray that comes later, or restarts (the
// MANAGER message on the root window), gets them docked again; an icon the
// tray has not taken within a while is asked for again.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/desktop/x_connection.h"
#include "platform/linux/event_loop.h"
#include "platform/linux/ico_decode.h"

namespace kelvo {

struct XRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const XRect&, const XRect&) = default;
};

struct XEmbedCallbacks {
    // A button pressed on an icon: the X button (1 left, 2 middle, 3
    // right), whether it is the second press of a double click, and the
    // pointer's place on the screen.
    std::function<void(std::uint32_t id, int button, bool doubleClick, int rootX, int rootY)> press;
    // The pointer has rested on an icon (the tool-tip moment), or left it.
    std::function<void(std::uint32_t id, int rootX, int rootY)> hover;
    std::function<void(std::uint32_t id)> leave;
    // A tray manager came or went.
    std::function<void(bool present)> trayChanged;
};

class XEmbedTray {
public:
    XEmbedTray(EventLoop& loop, XConnection& x, XEmbedCallbacks callbacks);
    ~XEmbedTray();
    XEmbedTray(const XEmbedTray&) = delete;
    XEmbedTray& operator=(const XEmbedTray&) = delete;

    // A tray manager owns the selection now.
    bool TrayPresent() const { return manager_ != XCB_NONE; }

    // The icons to dock, in reading order, and their pictures; nothing is
    // shown while inactive (the icons are elsewhere).
    void SetActive(bool active);
    bool Active() const { return active_; }
    void Add(std::uint32_t id, const IconPixels* picture);
    void Update(std::uint32_t id, const IconPixels* picture);
    void Remove(std::uint32_t id);

    // The icon's slot on the screen; empty while not docked.
    XRect Geometry(std::uint32_t id) const;
    // The next press starts afresh, not the second of a double click: a
    // menu or window opened by the last one took the presses in between.
    void ForgetPresses();
    // The icon's window, 0 while none.
    xcb_window_t Window(std::uint32_t id) const;
    // Both icons docked in reading order (tests, the benchmark).
    bool Settled() const { return orderChecked_; }

private:
    struct Icon {
        const IconPixels* picture = nullptr;
        xcb_window_t window = XCB_NONE;
        bool embedded = false;  // reparented into the tray
        int width = 16, height = 16;
        XRect placed;  // on the screen, at the latest look
        EventLoop::Id hoverTimer = 0;
        bool pressed = false;  // lastPress may start a double click
        xcb_timestamp_t lastPress = 0;
    };

    void OnEvent(const xcb_generic_event_t& e);
    void FindManager();
    void DockAll();
    void Undock();
    void Dock(Icon& icon);
    void Draw(const Icon& icon);
    void ScheduleCheck(int delayMs);
    void ScheduleRetry();
    void CheckOrder();
    Icon* Of(xcb_window_t window);
    std::uint32_t IdOf(xcb_window_t window) const;
    std::uint32_t Pixel(std::uint32_t argb) const;

    EventLoop& loop_;
    XConnection& x_;
    XEmbedCallbacks callbacks_;
    int listener_ = 0;
    xcb_window_t manager_ = XCB_NONE;
    bool active_ = false;
    std::vector<std::uint32_t> order_;  // ids as added
    std::map<std::uint32_t, Icon> icons_;
    bool reversed_ = false;  // dock the other way round (a newest-first tray)
    bool orderChecked_ = false;
    std::vector<XRect> lastLook_;
    int looks_ = 0;
    EventLoop::Id checkTimer_ = 0;
    EventLoop::Id retryTimer_ = 0;
    EventLoop::Id dockTimer_ = 0;
    EventLoop::Id redrawTimer_ = 0;
    std::chrono::milliseconds retryDelay_{0};
    // The visual the icons are made with, and what goes with it.
    xcb_visualid_t visual_ = 0;
    std::uint8_t depth_ = 0;
    xcb_colormap_t colormap_ = XCB_NONE;
    xcb_gcontext_t gc_ = XCB_NONE;
    std::uint8_t gcDepth_ = 0;
    std::uint32_t redMask_ = 0xff0000, greenMask_ = 0xff00, blueMask_ = 0xff;
};

}  // namespace kelvo
