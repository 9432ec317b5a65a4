// The resident's connection to the X server, through xcb, served from the
// event loop: events go to every listener, in the order they arrive. The
// atoms the resident uses are interned once, together.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/event_loop.h"

namespace kelvo {

struct XAtoms {
    xcb_atom_t trayOpcode = 0;       // _NET_SYSTEM_TRAY_OPCODE
    xcb_atom_t trayVisual = 0;       // _NET_SYSTEM_TRAY_VISUAL
    xcb_atom_t traySelection = 0;    // _NET_SYSTEM_TRAY_S<screen>
    xcb_atom_t manager = 0;          // MANAGER
    xcb_atom_t xembedInfo = 0;       // _XEMBED_INFO
    xcb_atom_t activeWindow = 0;     // _NET_ACTIVE_WINDOW
    xcb_atom_t restackWindow = 0;    // _NET_RESTACK_WINDOW
    xcb_atom_t wmName = 0;           // _NET_WM_NAME
    xcb_atom_t utf8String = 0;       // UTF8_STRING
    xcb_atom_t resourceManager = 0;  // RESOURCE_MANAGER
};

class XConnection {
public:
    using Listener = std::function<void(const xcb_generic_event_t&)>;

    // Opens the display named (empty: $DISPLAY); Ok() says whether it could.
    XConnection(EventLoop& loop, const std::string& display = {});
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool Ok() const { return screen_ != nullptr; }
    xcb_connection_t* Raw() const { return connection_; }
    const xcb_screen_t& Screen() const { return *screen_; }
    xcb_window_t Root() const { return screen_->root; }
    const XAtoms& Atoms() const { return atoms_; }
    // The root window's visual of this depth, or 0.
    xcb_visualid_t VisualOfDepth(std::uint8_t depth) const;
    const xcb_visualtype_t* Visual(xcb_visualid_t id, std::uint8_t* depth = nullptr) const;

    // Listeners hear every event; Remove with the id Add gave.
    int AddListener(Listener listener);
    void RemoveListener(int id);

    // Sends what is queued; serves events a reply brought along with it
    // (xcb keeps them queued, where poll() cannot see them).
    void Flush();
    // The server has closed the connection (it went away).
    bool Broken() const { return connection_ == nullptr || xcb_connection_has_error(connection_) != 0; }

    // The server is Xwayland: the pointer is not seen over the compositor's
    // own surfaces (its bars), and QueryPointer tells stale places.
    bool IsXwayland() const { return xwayland_; }
    // Known from elsewhere (a Wayland compositor answers in the same
    // session): older Xwayland servers do not say so themselves.
    void MarkXwayland() { xwayland_ = true; }

    // Dots per inch the desktop asks for (Xft.dpi), else 96.
    double DotsPerInch();

private:
    void Serve();

    EventLoop& loop_;
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    bool xwayland_ = false;
    XAtoms atoms_;
    EventLoop::Id watch_ = 0;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    std::function<void()> onBroken_;

public:
    // Called once when the server goes away.
    void OnBroken(std::function<void()> f) { onBroken_ = std::move(f); }
};

}  // namespace kelvo
