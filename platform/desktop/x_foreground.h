// The active window and the stacking order of any window on an X11 desktop,
// through the window manager's EWMH protocol over xcb: _NET_ACTIVE_WINDOW
// to read and to ask for activation, _NET_RESTACK_WINDOW to raise. Requests
// go out as a pager would send them, so that the window manager's
// focus-stealing prevention lets an alert window come forward and hand the
// focus back. Window handles are X window ids, whoever made the window.
#pragma once

#include <cstdint>

#include "platform/desktop/x_connection.h"

namespace kelvo {

class XForeground {
public:
    explicit XForeground(XConnection& x) : x_(x) {}

    // The window the window manager calls active, 0 when none or unknown.
    std::uint32_t ActiveWindow() const;
    void Activate(std::uint32_t window) const;
    void Raise(std::uint32_t window) const;

private:
    XConnection& x_;
};

}  // namespace kelvo
