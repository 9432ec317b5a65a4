// The resident's windows through the UI process: ResidentWindows on a
// UiLink.
#pragma once

#include "platform/desktop/resident_windows.h"
#include "platform/desktop/ui_link.h"

namespace kelvo {

// Passes every window call of the resident straight to the one UiLink it owns, so that code
// written against ResidentWindows reaches the UI process without knowing of the link. It keeps no
// state of its own: what is loaded, open or shown is answered by the link each time.
class UiWindows final : public ResidentWindows {
public:
    explicit UiWindows(EventLoop& loop, UiLinkOptions options = {}) : link_(loop, std::move(options)) {}

    // Gives access to what the overrides leave out, above all Attach, which has to be called
    // before the first window is used. The reference is valid only as long as this object.
    UiLink& Link() { return link_; }

    bool LoadForm(FormId form) override { return link_.LoadForm(form); }
    bool ShowForm(FormId form, bool modal) override { return link_.ShowForm(form, modal); }
    void HideForm(FormId form) override { link_.HideForm(form); }
    void UnloadForm(FormId form) override { link_.UnloadForm(form); }
    bool IsFormLoaded(FormId form) const override { return link_.IsFormLoaded(form); }
    HWND FormHandle(FormId form) const override { return link_.FormHandle(form); }
    bool ActivateWindow(HWND window) override { return link_.ActivateWindow(window); }
    bool RaiseWindow(HWND window) override { return link_.RaiseWindow(window); }
    int MsgBox(std::string_view prompt, int style, std::string_view title) override {
        return link_.MsgBox(prompt, style, title);
    }
    bool MessageBoxOpen() const override { return link_.MessageBoxOpen(); }
    void RaiseMessageBox() override { link_.RaiseMessageBox(); }
    void ShowHelp(const std::string& path, const std::string& name) override { link_.ShowHelp(path, name); }
    void QuitHelp() override { link_.QuitHelp(); }
    void PopupMenu(const MenuRequest& request, UiLink::MenuChosen chosen) override {
        // The callback is moved on, so the link holds the only one and this side has nothing to
        // run or clear.
        link_.PopupMenu(request, std::move(chosen));
    }
    bool MenuOpen() const override { return link_.MenuOpen(); }
    void ShowTip(std::string_view text, int x, int y) override { link_.ShowTip(text, x, y); }
    void HideTip() override { link_.HideTip(); }

private:
    UiLink link_;
};

}  // namespace kelvo
