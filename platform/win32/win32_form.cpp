/*
 * Wraps a top-level window, its font and its child controls in a C++ object, with positions
 * converted from twips to pixels. The constructor registers the window class once and passes the
 * object to CreateWindowExW; Procedure stores that pointer in the window's user data and finds the
 * form through it for later messages. Each message goes to onMessage first, then to the form's
 * virtual events or the dialog-like focus handling, and otherwise to the system's default. The
 * edit-control subclass for pasting stands apart from the form class.
 */
#include "platform/win32/win32_form.h"

#include <commctrl.h>

#include <cmath>
#include <string>

#include "platform/win32/win32_text.h"
#include "tray/main_form_logic.h"

namespace kelvo::win32 {

const wchar_t* Win32Form::ClassName() { return L"KelvoForm"; }

namespace {

// Gives an empty string when the clipboard cannot be opened or holds no text. The handle stays the
// clipboard's, so the text is copied out before the unlock and the close.
std::wstring ClipboardText(::HWND window) {
    std::wstring text;
    if (!::OpenClipboard(window)) return text;
    if (::HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

LRESULT CALLBACK OneLineEdit(::HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_PASTE) {
        // A single-line edit control would cut the text at its first line
        // break, or keep the breaks, depending on the system.
        const std::wstring text = ClipboardText(edit);
        std::wstring line;
        line.reserve(text.size());
        // The CR of a CR LF pair is dropped and its LF becomes the space, so "a", CR, LF, "b"
        // gives "a b" with one space. A CR or LF on its own becomes a space too.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
            line += text[i] == L'\r' || text[i] == L'\n' ? L' ' : text[i];
        }
        ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.c_str()));
        // Not passed on: the control's own paste would insert the text a second time.
        return 0;
    }
    // The subclass has to come off before the window is gone; procedure and id 0 must be the pair
    // PasteAsOneLine installed.
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(edit, OneLineEdit, 0);
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void PasteAsOneLine(::HWND edit) { ::SetWindowSubclass(edit, OneLineEdit, 0, 0); }

HFONT CreateFormFont(const ScreenMetrics& screen, int pointSize) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    // Points to pixels at this screen's resolution.
    const double pixelsPerInch = 1440.0 / (screen.twipsPerPixelY > 0 ? screen.twipsPerPixelY : 15);
    // At 15 twips per pixel the resolution is 1440 / 15 = 96, and 9 points give 9 * 96 / 72 = 12
    // pixels. The minus sign makes this the height of the characters, not of the whole line cell.
    font.lfHeight = -static_cast<LONG>(std::lround(pointSize * pixelsPerInch / 72.0));
    return ::CreateFontIndirectW(&font);
}

Win32Form::Win32Form(std::string_view caption, DWORD style, DWORD exStyle, double clientWidthTwips,
                     double clientHeightTwips, ::HWND owner, const ScreenMetrics& screen)
    : screen_(screen) {
    // A function-local static: the class is registered when the first form is built, and later
    // forms reuse it.
    static const ATOM formClass = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &Procedure;
        cls.hInstance = ::GetModuleHandleW(nullptr);
        cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        cls.hIcon = ::LoadIconW(cls.hInstance, MAKEINTRESOURCEW(1));  // the application icon
        cls.lpszClassName = ClassName();
        return ::RegisterClassExW(&cls);
    }();
    (void)formClass;
    // Starts as the client area at 0,0 and is grown by the frame, which moves left and top below
    // zero. The outer size is therefore the difference of the edges, not right and bottom alone.
    RECT rect{0, 0, TwipsToPixels(clientWidthTwips, screen.twipsPerPixelX),
              TwipsToPixels(clientHeightTwips, screen.twipsPerPixelY)};
    ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    // Passing this lets Procedure find the form while CreateWindowExW is still running. Messages
    // handled in that time reach the base class's virtual functions, as the derived form is not
    // constructed yet, and window_ and font_ are still null.
    window_ = ::CreateWindowExW(exStyle, ClassName(), Wide(caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                rect.right - rect.left, rect.bottom - rect.top, owner, nullptr,
                                ::GetModuleHandleW(nullptr), this);
    font_ = CreateFormFont(screen);
    ::SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

// The user data is cleared first, so the messages that DestroyWindow sends go to the default
// procedure and not to a form whose derived part is already gone. The font goes last, because the
// controls use it until they are destroyed with the window.
Win32Form::~Win32Form() {
    if (window_ != nullptr) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    if (font_ != nullptr) ::DeleteObject(font_);
}

LRESULT CALLBACK Win32Form::Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Win32Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or after the destructor cleared the pointer, have
    // no form.
    if (form == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    // When the hook returns true its result is final, and none of the cases below runs.
    if (form->onMessage && form->onMessage(message, wParam, lParam, result)) return result;
    switch (message) {
        case WM_COMMAND: form->Command(LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_ACTIVATE:
            // As a dialog box does: the focus goes back to the control that
            // had it, so Enter and Esc keep working after a raise.
            if (!form->IsDialogLike()) break;
            if (LOWORD(wParam) == WA_INACTIVE) {
                ::HWND focus = ::GetFocus();
                // Focus outside this window's children is not recorded, so an earlier lastFocus_
                // stays. On activation a control that no longer exists is replaced by the first
                // tab stop.
                if (focus != nullptr && ::IsChild(window, focus)) form->lastFocus_ = focus;
            } else {
                ::HWND focus = form->lastFocus_ != nullptr && ::IsWindow(form->lastFocus_)
                                   ? form->lastFocus_
                                   : ::GetNextDlgTabItem(window, nullptr, FALSE);
                if (focus != nullptr) ::SetFocus(focus);
            }
            return 0;
        // With lParam's low word set, wParam is the window to focus. Otherwise wParam is a
        // direction: 0 for the next tab stop, anything else for the previous one.
        case WM_NEXTDLGCTL: {
            // The dialog manager moves the focus with this message, for the
            // access key of a frame or label among others; only a dialog
            // box's own window procedure would answer it.
            if (!form->IsDialogLike()) break;
            ::HWND target = LOWORD(lParam) != 0 ? reinterpret_cast<::HWND>(wParam)
                                                : ::GetNextDlgTabItem(window, ::GetFocus(), wParam != 0);
            if (target != nullptr) ::SetFocus(target);
            return 0;
        }
        case WM_MOUSEMOVE:
            // Also the time icon's callback (its message is 512): the mouse
            // message in lParam's low word, as pixels of X.
            form->MouseMove(TrayMessageToTwips(LOWORD(lParam), form->screen_.twipsPerPixelX));
            return 0;
        case WM_TIMER: form->Timer(wParam); return 0;
        default: break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

double Win32Form::OuterWidthTwips() const {
    RECT r{};
    ::GetWindowRect(window_, &r);
    return (r.right - r.left) * screen_.twipsPerPixelX;
}

double Win32Form::OuterHeightTwips() const {
    RECT r{};
    ::GetWindowRect(window_, &r);
    return (r.bottom - r.top) * screen_.twipsPerPixelY;
}

void Win32Form::MoveTo(double leftTwips, double topTwips) {
    ::SetWindowPos(window_, nullptr, TwipsToPixels(leftTwips, screen_.twipsPerPixelX),
                   TwipsToPixels(topTwips, screen_.twipsPerPixelY), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The top edge is read and written back in pixels, so it takes no rounding through twips.
void Win32Form::MoveLeftTo(double leftTwips) {
    RECT r{};
    ::GetWindowRect(window_, &r);
    ::SetWindowPos(window_, nullptr, TwipsToPixels(leftTwips, screen_.twipsPerPixelX), r.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

::HWND Win32Form::AddControl(const wchar_t* windowClass, std::string_view text, DWORD style, const TwipsRect& place,
                             int id) {
    // The id travels in the menu argument, as Windows expects for child windows, and comes back as
    // the low word of WM_COMMAND's wParam. The controls share the form's font without owning it.
    const PixelRect px = ToPixels(place, screen_);
    ::HWND control = ::CreateWindowExW(
        0, windowClass, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, px.left, px.top, px.width, px.height,
        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

}  // namespace kelvo::win32
