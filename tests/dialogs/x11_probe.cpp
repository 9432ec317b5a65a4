/*
 * Asks the X server about windows given by their ids, over a connection opened by the constructor
 * and closed by the destructor. Without a connection the queries return an empty, zero or default
 * result and RequestClose does nothing. Properties are read by one pattern: fetch, test the status
 * and what came back, copy, then release Xlib's buffer. The geometry queries work in root
 * coordinates and climb from the client window to the window manager's frame where the outside
 * matters.
 */
#include "x11_probe.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kelvo::test {

namespace {

Display* D(void* d) { return static_cast<Display*>(d); }

// The window's top-level ancestor, a child of the root: the frame the
// window manager put around it, or the window itself.
Window TopLevel(Display* d, Window window) {
    const Window root = DefaultRootWindow(d);
    Window top = window;
    // Climbs one parent at a time. For a client inside a frame F on the root, the first pass moves
    // to F and the second finds the root as parent and returns F. If a query fails, the last
    // window reached is the result.
    for (;;) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, top, &rootReturn, &parent, &children, &n)) break;
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    return top;
}

}  // namespace

// A null name means the display given by the DISPLAY variable; on failure the pointer stays null,
// which the other methods test.
X11Probe::X11Probe() { display_ = XOpenDisplay(nullptr); }

X11Probe::~X11Probe() {
    if (display_) XCloseDisplay(D(display_));
}

bool X11Probe::WindowManagerRunning() const {
    if (!display_) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(D(display_), "_NET_SUPPORTING_WM_CHECK", False);
    // Success alone proves nothing: a property that is absent or of another type also returns
    // Success, with a count of 0. Hence the test for exactly one item.
    const bool ok = XGetWindowProperty(D(display_), DefaultRootWindow(D(display_)), check, 0, 1, False, XA_WINDOW,
                                       &type, &format, &count, &after, &data) == Success &&
                    count == 1;
    if (data) XFree(data);
    return ok;
}

unsigned long X11Probe::ActiveWindow() const {
    if (!display_) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long window = 0;
    const Atom active = XInternAtom(D(display_), "_NET_ACTIVE_WINDOW", False);
    // Xlib hands back items of format 32 as an array of long, 8 bytes each on 64-bit Linux, so the
    // id is read as unsigned long and not as a 32-bit integer.
    if (XGetWindowProperty(D(display_), DefaultRootWindow(D(display_)), active, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        count == 1 && data)
        window = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return window;
}

std::vector<std::string> X11Probe::AtomList(unsigned long window, const char* property) const {
    std::vector<std::string> names;
    if (!display_) return names;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom prop = XInternAtom(D(display_), property, False);
    // The length counts 32-bit units, so at most 64 atoms are read and the rest of a longer list
    // is left out.
    if (XGetWindowProperty(D(display_), window, prop, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(D(display_), atoms[i]);
            if (name) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    if (data) XFree(data);
    return names;
}

std::vector<std::string> X11Probe::States(unsigned long window) const { return AtomList(window, "_NET_WM_STATE"); }

std::vector<std::string> X11Probe::WindowTypes(unsigned long window) const {
    return AtomList(window, "_NET_WM_WINDOW_TYPE");
}

std::vector<std::string> X11Probe::AllowedActions(unsigned long window) const {
    return AtomList(window, "_NET_WM_ALLOWED_ACTIONS");
}

ScreenRect X11Probe::Outer(unsigned long window) const {
    ScreenRect r;
    if (!display_) return r;
    Display* d = D(display_);
    const Window root = DefaultRootWindow(d);
    const Window top = TopLevel(d, window);
    Window rootReturn = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, top, &rootReturn, &x, &y, &w, &h, &border, &depth)) return r;
    Window child = 0;
    int rx = 0, ry = 0;
    XTranslateCoordinates(d, top, root, 0, 0, &rx, &ry, &child);
    // The translated point is the corner inside the border, and the width and height leave the
    // border out. With a border of 2, an inner corner at (102, 52) and a size of 300 x 200 become
    // (100, 50) and 304 x 204.
    r.x = rx - static_cast<int>(border);
    r.y = ry - static_cast<int>(border);
    r.width = static_cast<int>(w + 2 * border);
    r.height = static_cast<int>(h + 2 * border);
    return r;
}

bool X11Probe::Mapped(unsigned long window) const {
    if (!display_) return false;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(D(display_), window, &a)) return false;
    // IsViewable also needs every ancestor mapped, so a mapped window in an unmapped frame counts
    // as not mapped.
    return a.map_state == IsViewable;
}

std::vector<long> X11Probe::MotifHints(unsigned long window) const {
    std::vector<long> hints;
    if (!display_) return hints;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom prop = XInternAtom(D(display_), "_MOTIF_WM_HINTS", False);
    // Any type is accepted, so the format is what guards the cast to long below; an absent
    // property comes back with format 0 and gives an empty list.
    if (XGetWindowProperty(D(display_), window, prop, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const long*>(data);
        hints.assign(values, values + count);
    }
    if (data) XFree(data);
    return hints;
}

std::string X11Probe::WindowManagerName() const {
    if (!display_) return {};
    Display* d = D(display_);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window check = 0;
    // Two steps: the root's property names a check window, and that window's _NET_WM_NAME holds
    // the manager's name.
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
        check = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    // The first buffer is already freed. If no check window was found, the second fetch is skipped
    // and the last XFree would otherwise free it again.
    data = nullptr;
    std::string name;
    if (check != 0 &&
        XGetWindowProperty(d, check, XInternAtom(d, "_NET_WM_NAME", False), 0, 64, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data)
        name.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return name;
}

namespace {

// Every mapped window below `w` but the client and its own, into `out`.
void MappedBelow(Display* d, Window w, Window client, std::vector<Window>& out) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &rootReturn, &parent, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) {
        // Skipping a window skips its whole subtree, so nothing inside the client is listed.
        if (children[i] == client) continue;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        out.push_back(children[i]);
        MappedBelow(d, children[i], client, out);
    }
    if (children) XFree(children);
}

// The area inside the window's border, unlike Outer, which adds the border.
ScreenRect RootRect(Display* d, Window w) {
    ScreenRect r;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return r;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &r.x, &r.y, &child);
    r.width = a.width;
    r.height = a.height;
    return r;
}

}  // namespace

std::vector<X11Probe::FrameButton> X11Probe::TitleButtons(unsigned long window) const {
    std::vector<FrameButton> buttons;
    if (!display_) return buttons;
    Display* d = D(display_);
    const Window top = TopLevel(d, window);
    if (top == window) return buttons;  // no frame
    const ScreenRect client = RootRect(d, window);
    std::vector<Window> below;
    MappedBelow(d, top, window, below);
    for (Window w : below) {
        const ScreenRect r = RootRect(d, w);
        // Keeps what lies wholly above the client and is roughly button-shaped. With the client's
        // top at 124, a 20 x 20 window at y 102 ends at 122 and stays; a 300 x 24 title bar is
        // dropped because 300 > 48, and a strip 4 high is too thin. Buttons painted without
        // windows of their own are not found.
        if (r.y + r.height > client.y || r.height < 8 || r.width < 8 || r.width > 2 * r.height) continue;
        FrameButton b;
        b.rect = r;
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            b.name = name;
            XFree(name);
        }
        buttons.push_back(b);
    }
    std::sort(buttons.begin(), buttons.end(),
              [](const FrameButton& a, const FrameButton& b) { return a.rect.x < b.rect.x; });
    return buttons;
}

void X11Probe::RequestClose(unsigned long window) const {
    if (!display_) return;
    Display* d = D(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // from a pager or task bar: a person asked
    // Sent to the root with the substructure masks, which is how the window manager receives it;
    // the client itself is not addressed.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // XSendEvent only queues the request, so it is pushed out here. No reply is awaited, and the
    // window may still exist on return.
    XFlush(d);
}

}  // namespace kelvo::test
