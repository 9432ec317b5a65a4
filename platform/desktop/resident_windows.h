// What the resident asks of the process that holds its windows: the forms
// other than the hidden main form, the message boxes, help, the popup menu
// where the host does not draw it, and the XEmbed tips. The calls are
// UiLink's (platform/desktop/ui_link.h), which implements them.
#pragma once

#include <string>
#include <string_view>

#include "platform/desktop/ui_link.h"
#include "platform/types.h"

namespace kelvo {

class ResidentWindows {
public:
    virtual ~ResidentWindows() = default;
    virtual bool LoadForm(FormId form) = 0;
    virtual bool ShowForm(FormId form, bool modal) = 0;
    virtual void HideForm(FormId form) = 0;
    virtual void UnloadForm(FormId form) = 0;
    virtual bool IsFormLoaded(FormId form) const = 0;
    virtual HWND FormHandle(FormId form) const = 0;
    // When `window` is one of these forms', its process activates or raises
    // it (all a session without X11 allows); false for any other window.
    virtual bool ActivateWindow(HWND /*window*/) { return false; }
    virtual bool RaiseWindow(HWND /*window*/) { return false; }
    virtual int MsgBox(std::string_view prompt, int style, std::string_view title) = 0;
    // A message box is up; bring it to the front.
    virtual bool MessageBoxOpen() const = 0;
    virtual void RaiseMessageBox() = 0;
    virtual void ShowHelp(const std::string& path, const std::string& name) = 0;
    virtual void QuitHelp() = 0;
    virtual void PopupMenu(const MenuRequest& request, UiLink::MenuChosen chosen) = 0;
    virtual bool MenuOpen() const = 0;
    virtual void ShowTip(std::string_view text, int x, int y) = 0;
    virtual void HideTip() = 0;
};

}  // namespace kelvo
