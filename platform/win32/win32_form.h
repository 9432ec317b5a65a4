// One form on Win32: a top-level window of the program's own class, its
// child controls placed in twips, and the form's events. The platform runs
// Load once when the form is loaded, QueryUnload and Unload when it is
// unloaded, MouseMove when a tray icon of the form's window reports, and
// Command for a control's or menu's WM_COMMAND.
#pragma once

// The engine's names first: windows.h turns some of them into macros.
#include "platform/form_geometry.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

namespace kelvo::win32 {

class Win32Form {
public:
    // A hidden window; `owner` keeps it off the task bar (0 for none).
    Win32Form(std::string_view caption, DWORD style, DWORD exStyle, double clientWidthTwips, double clientHeightTwips,
              ::HWND owner, const ScreenMetrics& screen);
    virtual ~Win32Form();
    Win32Form(const Win32Form&) = delete;
    Win32Form& operator=(const Win32Form&) = delete;

    ::HWND Window() const { return window_; }

    virtual void Load() {}
    virtual void QueryUnload(int /*reason*/) {}
    virtual void Unload() {}
    virtual void MouseMove(float /*xTwips*/) {}
    virtual void Command(int /*id*/, int /*notification*/) {}
    virtual void Timer(UINT_PTR /*id*/) {}
    // Tab, Enter, Esc and access keys work as in a dialog box.
    virtual bool IsDialogLike() const { return true; }
    // Whether a close request from the window (close box, Alt+F4) unloads it.
    virtual bool ClosesFromItsFrame() const { return true; }

    // Outer size (frame and title bar included), in twips.
    double OuterWidthTwips() const;
    double OuterHeightTwips() const;
    void MoveTo(double leftTwips, double topTwips);
    void MoveLeftTo(double leftTwips);

    // A child control at `place` (twips, from the client area's top left).
    ::HWND AddControl(const wchar_t* windowClass, std::string_view text, DWORD style, const TwipsRect& place, int id);

    // The window procedure's hook for what the platform does not handle
    // itself (WM_CLOSE, WM_QUERYENDSESSION, the tray callback).
    std::function<bool(UINT message, WPARAM, LPARAM, LRESULT&)> onMessage;

    static const wchar_t* ClassName();

protected:
    const ScreenMetrics& Screen() const { return screen_; }

private:
    static LRESULT CALLBACK Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    ScreenMetrics screen_;
    ::HWND window_ = nullptr;
    ::HWND lastFocus_ = nullptr;
    HFONT font_ = nullptr;
};

// A single-line edit control that takes a pasted text of several lines
// with each line break (CR LF, CR or LF) as a space.
void PasteAsOneLine(::HWND edit);

// The font of message boxes, scaled to the screen, for the forms' controls.
HFONT CreateFormFont(const ScreenMetrics& screen, int pointSize = 9);

}  // namespace kelvo::win32
