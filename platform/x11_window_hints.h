// The one X11 property the forms set themselves: _NET_WM_STATE_SKIP_TASKBAR
// (and _SKIP_PAGER) on a window that is not mapped yet, so that task bars
// and pagers leave it out. Kept apart so that Xlib's macros meet no Qt header.
#pragma once

namespace kelvo {

// display: the X Display* of the running application.
void SkipTaskBarBeforeMap(void* display, unsigned long window);

}  // namespace kelvo
