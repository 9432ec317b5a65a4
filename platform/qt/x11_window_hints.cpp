#include "platform/qt/x11_window_hints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
    XFlush(d);
}

unsigned long X11Atom(void* display, const char* name) {
    auto* d = static_cast<Display*>(display);
    return d == nullptr ? 0 : XInternAtom(d, name, False);
}

}  // namespace kelvo
