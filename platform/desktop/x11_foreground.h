// The Qt test platform's foreground calls (kelvo's own are x_foreground.h,
// over xcb): the active window and the stacking order of any window on an
// X11 desktop, through the window manager's EWMH protocol: _NET_ACTIVE_WINDOW to read
// and to ask for activation, _NET_RESTACK_WINDOW to raise. Requests go out
// as a pager would send them, so that the window manager's focus-stealing
// prevention lets an alert window come forward and hand the focus back.
#pragma once

#include <cstdint>

namespace kelvo {

class X11Foreground {
public:
    // Uses the X connection of the running Qt application; Available() is
    // false off X11 (Wayland, offscreen).
    X11Foreground();

    bool Available() const { return display_ != nullptr; }

    // The window the window manager calls active, 0 when none or unknown.
    std::uint32_t ActiveWindow() const;
    void Activate(std::uint32_t window) const;
    void Raise(std::uint32_t window) const;

private:
    void* display_ = nullptr;  // Display*
    unsigned long root_ = 0;
    unsigned long activeAtom_ = 0;
    unsigned long restackAtom_ = 0;
};

}  // namespace kelvo
