#include "platform/x11_task_bar.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kelvo {

void SkipTaskBarBeforeMap(void* display, unsigned long window) {
    auto* d = static_cast<Display*>(display);
    if (d == nullptr || window == 0) return;
    Atom states[] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                     XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};
    // Appended: the toolkit adds its own states to the same property when it
    // maps the window, keeping those already there.
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<unsigned char*>(states), 2);
    XFlush(d);
}

}  // namespace kelvo
