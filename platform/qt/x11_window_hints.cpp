#include "platform/qt/x11_window_hints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvo {

namespace {

// The Motif window-manager hints, as window managers read them.
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorBorder = 1L << 1;
constexpr long kMwmDecorTitle = 1L << 3;
constexpr long kMwmDecorMenu = 1L << 4;

// _NET_ACTIVE_WINDOW's source: a pager, or anything acting on the user's
// direct request.
constexpr long kSourceUser = 2;

// A property's items (format 32), empty when it is absent or of another type.
std::vector<unsigned long> Property(Display* d, Window window, Atom property, Atom type) {
    std::vector<unsigned long> items;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && actual == type && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items.push_back(longs[i]);
    }
    if (data != nullptr) XFree(data);
    return items;
}

// The name the running window manager gives itself on its EWMH check
// window; empty without one.
std::string WindowManagerName(Display* d) {
    const auto check =
        Property(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
    if (check.empty() || check[0] == 0) return {};
    std::string name;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (XGetWindowProperty(d, check[0], XInternAtom(d, "_NET_WM_NAME", False), 0, 64, False, utf8, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && actual == utf8 && format == 8)
        name.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return name;
}

}  // namespace

void SetFixedDialogHints(void* display, unsigned long window, bool closeBox) {
    auto* d = static_cast<Display*>(display);
    if (d == nullptr || window == 0) return;
    Atom states[] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                     XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};
    // Appended: the toolkit adds its own states to the same property when it
    // maps the window, keeping those already there.
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<unsigned char*>(states), 2);

    long hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, kMwmFuncMove | (closeBox ? kMwmFuncClose : 0),
                     kMwmDecorBorder | kMwmDecorTitle | (closeBox ? kMwmDecorMenu : 0), 0, 0};
    const Atom mwm = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, window, mwm, mwm, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);

    // Openbox takes nothing from the Motif functions but moving and
    // resizing: every dialog keeps its minimise button and its close box
    // there, and the maximise button stays beside a minimise button even
    // when the window cannot be maximised. Only a toolbar (or a torn-off
    // menu) loses both buttons while keeping its title and close box, so to
    // Openbox these windows say they are toolbars, a dialog after that.
    if (WindowManagerName(d) == "Openbox") {
        Atom types[] = {XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLBAR", False),
                        XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False)};
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(types), 2);
    }
    XFlush(d);
}

bool WindowManagerAllows(void* display, unsigned long window, const char* action) {
    auto* d = static_cast<Display*>(display);
    if (d == nullptr || window == 0) return false;
    const Atom wanted = XInternAtom(d, action, False);
    const auto allowed = Property(d, window, XInternAtom(d, "_NET_WM_ALLOWED_ACTIONS", False), XA_ATOM);
    return std::find(allowed.begin(), allowed.end(), wanted) != allowed.end();
}

void ActivateForUser(void* display, unsigned long window) {
    auto* d = static_cast<Display*>(display);
    if (d == nullptr || window == 0) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = kSourceUser;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

unsigned long X11Atom(void* display, const char* name) {
    auto* d = static_cast<Display*>(display);
    return d == nullptr ? 0 : XInternAtom(d, name, False);
}

}  // namespace kelvo
