/*
 * Reads the active window from a root window property and asks for activation or raising by client
 * messages sent to the root. The constructor borrows Qt's X connection and looks up the two atoms
 * once; the other methods do nothing, or answer 0, while display_ is null. Activate and Raise
 * share AskWindowManager and then flush.
 */
#include "platform/desktop/x11_foreground.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kelvo {

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

constexpr long kSourcePager = 2;

}  // namespace

X11Foreground::X11Foreground() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Leaves display_ null, the one mark of unavailability the other methods test.
    if (!x11 || !x11->display()) return;
    display_ = x11->display();
    root_ = DefaultRootWindow(Dpy(display_));
    activeAtom_ = XInternAtom(Dpy(display_), "_NET_ACTIVE_WINDOW", False);
    restackAtom_ = XInternAtom(Dpy(display_), "_NET_RESTACK_WINDOW", False);
}

std::uint32_t X11Foreground::ActiveWindow() const {
    if (!display_) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::uint32_t window = 0;
    // A missing property also returns Success, with type None, so type, format and count are
    // checked too. Xlib hands format 32 items over as longs, even where a long has 64 bits, hence
    // the cast.
    if (XGetWindowProperty(Dpy(display_), root_, activeAtom_, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        window = static_cast<std::uint32_t>(*reinterpret_cast<unsigned long*>(data));
    // Outside the success branch, since data may be allocated even when the checks reject it.
    if (data) XFree(data);
    return window;
}

namespace {

// A request to the window manager, sent as a pager sends it.
void AskWindowManager(Display* display, unsigned long root, std::uint32_t window, unsigned long message, long second,
                      long third) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = message;
    e.xclient.format = 32;
    e.xclient.data.l[0] = kSourcePager;
    e.xclient.data.l[1] = second;
    e.xclient.data.l[2] = third;
    // Window managers select these masks on the root, which is how the request reaches them.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

}  // namespace

void X11Foreground::Activate(std::uint32_t window) const {
    if (!display_ || window == 0) return;
    AskWindowManager(Dpy(display_), root_, window, activeAtom_, CurrentTime, 0);
    // Xlib buffers requests; the flush sends this one now.
    XFlush(Dpy(display_));
}

void X11Foreground::Raise(std::uint32_t window) const {
    if (!display_ || window == 0) return;
    AskWindowManager(Dpy(display_), root_, window, restackAtom_, None /* no sibling */, Above /* to the top */);
    // Without a window manager the request goes nowhere; raise it directly.
    XRaiseWindow(Dpy(display_), window);
    XFlush(Dpy(display_));
}

}  // namespace kelvo
