// Looks at the X display from outside, on a connection of its own, the way
// a window manager or a task bar sees the program's windows.
#pragma once

#include <string>
#include <vector>

namespace kelvo::test {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Intersects(const ScreenRect& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

class X11Probe {
public:
    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool Connected() const { return display_ != nullptr; }
    // A window manager that speaks EWMH is running.
    bool WindowManagerRunning() const;
    unsigned long ActiveWindow() const;
    // Atom names of _NET_WM_STATE and of _NET_WM_ALLOWED_ACTIONS.
    std::vector<std::string> States(unsigned long window) const;
    std::vector<std::string> AllowedActions(unsigned long window) const;
    std::vector<std::string> WindowTypes(unsigned long window) const;
    // The window with its frame: the top-level ancestor the window manager
    // put around it, in root coordinates.
    ScreenRect Outer(unsigned long window) const;
    bool Mapped(unsigned long window) const;
    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status;
    // empty when not set.
    std::vector<long> MotifHints(unsigned long window) const;
    // The window manager's name, from its EWMH check window.
    std::string WindowManagerName() const;
    // The buttons the window manager drew in the window's title bar, as far
    // as they are windows of their own (openbox's and IceWM's are), left to
    // right: each a mapped window of the frame above the client, no more
    // than twice as wide as high, with its name where it has one (IceWM
    // names them: SysMenu, Close, Maximize, Minimize ...).
    struct FrameButton {
        std::string name;
        ScreenRect rect;  // in root coordinates
    };
    std::vector<FrameButton> TitleButtons(unsigned long window) const;
    // Asks the window manager to close it, as its close box does.
    void RequestClose(unsigned long window) const;

private:
    std::vector<std::string> AtomList(unsigned long window, const char* property) const;
    void* display_ = nullptr;
};

}  // namespace kelvo::test
