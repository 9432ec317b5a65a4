// What the resident asks of the process that holds its windows: the forms
// other than the hidden main form, the message boxes, help, the popup menu
// where the host does not draw it, and the XEmbed tips. The resident has no
// toolkit; the UI process has every window.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"
#include "tray/main_form_logic.h"

namespace kelvo {

class ResidentWindows {
public:
    virtual ~ResidentWindows() = default;

    // Forms (not frmKelvo). False when the form's window cannot be made.
    virtual bool LoadForm(FormId form) = 0;
    virtual bool ShowForm(FormId form, bool modal) = 0;
    virtual void HideForm(FormId form) = 0;
    virtual void UnloadForm(FormId form, int reason) = 0;
    virtual bool IsFormLoaded(FormId form) = 0;
    // The form's X window id (0 when none or not on X11).
    virtual HWND FormHandle(FormId form) = 0;

    // Modal for the engine: returns the button pressed, the events going
    // on meanwhile.
    virtual int MsgBox(std::string_view promptUtf8, int style, std::string_view titleUtf8) = 0;
    // The help document at its contents (path empty: not found, `name`
    // says which), or closed.
    virtual void ShowHelp(const std::string& path, const std::string& name) = 0;
    virtual void QuitHelp() = 0;

    // The menu at a point on the screen, with the two log items' check
    // marks; the chosen item, or none. Returns when the menu has closed.
    virtual std::optional<MenuItem> PopupMenu(int x, int y, bool startChecked, bool endChecked) = 0;
    // The time icon's tip near the pointer, and away.
    virtual void ShowTip(const std::string& textUtf8, int x, int y) = 0;
    virtual void HideTip() = 0;
};

}  // namespace kelvo
