// The resident program's link to its windows. Every window (the alert
// windows, frmStart, frmConfig, the message boxes, help, the popup menu
// where the tray host does not draw one, the XEmbed icons' tips) lives in a
// separate UI process, `kelvo-ui`, spoken to over a socket pair
// (docs/ui-protocol.md). This side links no toolkit: it runs on the
// resident's EventLoop.
//
// The UI process is started when a window is first needed, kept while any
// window is open (or a call waits for it), and told to leave once nothing
// has been open for `idleExit`. When it dies or stops answering (every wait
// has a deadline), the monitor goes on:
//   - a message box under way returns what closing the box returns (Cancel
//     where the box has one, else OK): a stop question is never taken as OK;
//   - the open dialogs are unloaded as if cancelled, which changes nothing;
//   - the open alert windows stay loaded (the warning was given, its latch
//     set): they are shown again by the next UI process, which starts at
//     once, and again after a growing pause while it keeps failing;
//   - a menu under way is closed with nothing chosen; help and tips go.
// The next window starts a new UI process.
//
// The forms' events (frmStart's Start, frmConfig's Update, a button or
// close box, an alert window's raising timer) come back here and run with
// the Engine through the same Qt-free form logic the Win32 forms use.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/event_loop.h"
#include "platform/types.h"
#include "tray/main_form_logic.h"

namespace kelvo {

struct Engine;

struct UiLinkOptions {
    // The UI program; "" finds it (UiProgramPath()).
    std::string program;
    // How long the UI process stays with nothing open.
    std::chrono::milliseconds idleExit{30000};
    // How long the UI process has to say hello after it is started, and to
    // answer anything the link waits for (a window's handle, a ping while a
    // message box is open) before it counts as hung and is killed.
    std::chrono::milliseconds startTimeout{10000};
    std::chrono::milliseconds answerTimeout{5000};
    // How often, while a window is open, the link asks whether the UI
    // process still answers.
    std::chrono::milliseconds pingInterval{5000};
    // Runs on the loop each time a UI process has ended and been reaped.
    std::function<void()> ended;
};

// Where a popup menu goes: the icon's rectangle in root-window pixels, or a
// 1 x 1 rectangle at the press when the icon's place is not known.
struct MenuAnchor {
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
};

// The menu mnuKelvo as it opens: kMenuEntries, with a check mark where set.
struct MenuRequest {
    std::array<bool, kMenuEntries.size()> checked{};
    MenuAnchor anchor;
};

class UiLink {
public:
    explicit UiLink(EventLoop& loop, UiLinkOptions options = {});
    ~UiLink();
    UiLink(const UiLink&) = delete;
    UiLink& operator=(const UiLink&) = delete;

    // The engine the forms' events run with; before the first window.
    void Attach(Engine& engine);

    // The forms other than frmKelvo (which is the resident's own), as the
    // platform's form service has them (platform/platform.h). Load and Show
    // return false when the window cannot be made (the UI process cannot be
    // started): the caller raises the error. An alert window is loaded even
    // then, and shown once a UI process runs.
    bool LoadForm(FormId form);
    bool ShowForm(FormId form, bool modal);
    void HideForm(FormId form);
    void UnloadForm(FormId form);
    bool IsFormLoaded(FormId form) const;
    // The X window id of the form's window (what the foreground calls take),
    // 0 while it has none. Without X11, a number of our own per form.
    HWND FormHandle(FormId form) const;
    // When `window` is one of these forms' windows, the UI process activates
    // or raises it itself (all a Wayland session allows) and these return
    // true; the caller's own foreground calls may follow on X11.
    bool ActivateWindow(HWND window);
    bool RaiseWindow(HWND window);

    // Modal for the caller, not for the program: the loop runs on (ticks,
    // alert windows, the menu) until the box is answered. Texts in UTF-8.
    // Returns the button pressed (IDOK, IDCANCEL).
    int MsgBox(std::string_view prompt, int style, std::string_view title);
    // A message box is up (its MsgBox has not returned).
    bool MessageBoxOpen() const;
    // Brings the open message box to the front (restored, raised, active);
    // nothing when none is up.
    void RaiseMessageBox();

    // The help viewer: the document at `path` ("" when it was not found;
    // `name` is then named in the notice), from its top; or closed.
    void ShowHelp(const std::string& path, const std::string& name);
    void QuitHelp();

    // The menu, where the tray host does not draw it. `chosen` runs once,
    // from the loop, with the item picked or nothing; a second request while
    // one is open closes the open one (nothing chosen) and shows nothing.
    using MenuChosen = std::function<void(std::optional<MenuItem>)>;
    void PopupMenu(const MenuRequest& request, MenuChosen chosen);
    bool MenuOpen() const;

    // An XEmbed icon's tip: the text near a point in root-window pixels.
    void ShowTip(std::string_view text, int x, int y);
    void HideTip();

    // For tests and diagnostics: the UI process now, or 0.
    pid_t UiProcess() const;
    // How many UI processes have been started.
    int UiStarts() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The UI program: `kelvo-ui` beside the running executable (the build
// tree), else the installed one.
std::string UiProgramPath();

}  // namespace kelvo
