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

// Whether the running window manager lists the action (an atom name such
// as "_NET_WM_ACTION_CLOSE") in the window's _NET_WM_ALLOWED_ACTIONS.
bool WindowManagerAllows(void* display, unsigned long window, const char* action);

// Asks the window manager to make the window the active one, restored if
// it was minimised, as a request the user made (a press on the tray icon).
void ActivateForUser(void* display, unsigned long window);

// The atom of a name, made when the server has none yet.
unsigned long X11Atom(void* display, const char* name);

}  // namespace kelvo
