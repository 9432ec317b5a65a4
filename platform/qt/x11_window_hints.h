// What the forms tell an X11 window manager themselves, on a window that is
// not mapped yet: no task-bar or pager entry (_NET_WM_STATE_SKIP_TASKBAR,
// _SKIP_PAGER), and a frame that only moves and, for a form with a close
// box, closes (_MOTIF_WM_HINTS). The toolkit alone would offer every
// function when it is asked for none. Kept apart so that Xlib's macros meet
// no Qt header.
#pragma once

namespace kelvo {

// display: the X Display* of the running application.
void SetFixedDialogHints(void* display, unsigned long window, bool closeBox);

// The atom of a name, made when the server has none yet.
unsigned long X11Atom(void* display, const char* name);

}  // namespace kelvo
