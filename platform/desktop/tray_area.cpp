/*
 * Keeps a map of icons by id. Notify adds, changes or erases an entry, with Apply copying the
 * fields in; Find looks one up, and Deliver passes a mouse message to the callback with the window
 * and message number stored for that icon.
 */
#include "platform/desktop/tray_area.h"

#include <utility>

namespace kelvo {

void TrayArea::Apply(Shown& s, const NOTIFYICONDATA& data, bool adding) {
    s.window = data.hWnd;
    if (adding) s.flags = 0;
    // Flags accumulate over modifies: an icon added with NIF_MESSAGE and later given a NIF_TIP has
    // both, and a field whose flag is absent keeps its old value.
    s.flags |= data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (data.uFlags & NIF_MESSAGE) s.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) s.picture = data.hIcon;
    if (data.uFlags & NIF_TIP) s.tip = FromAnsi(TipBytes(data), codePage_);
}

bool TrayArea::Notify(std::uint32_t message, const NOTIFYICONDATA& data) {
    auto it = icons_.find(data.uID);
    switch (message) {
        case NIM_ADD:
            if (it != icons_.end()) return false;
            Apply(icons_[data.uID], data, true);
            return true;
        case NIM_MODIFY:
            if (it == icons_.end()) return false;
            Apply(it->second, data, false);
            return true;
        case NIM_DELETE:
            if (it == icons_.end()) return false;
            icons_.erase(it);
            return true;
        default: return false;
    }
}

const TrayArea::Shown* TrayArea::Find(std::uint32_t id) const {
    auto it = icons_.find(id);
    // The pointer stays good while other icons come and go, until this one is deleted.
    return it == icons_.end() ? nullptr : &it->second;
}

void TrayArea::Deliver(std::uint32_t id, std::uint32_t mouseMessage) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return;
    const Shown& s = it->second;
    // Only an icon registered with a callback message reports anything.
    if (!(s.flags & NIF_MESSAGE) || !callback_) return;
    // Copied: the message may delete the icon (Quit from the menu).
    const HWND window = s.window;
    const std::uint32_t callback = s.callbackMessage;
    callback_(window, callback, mouseMessage);
}

}  // namespace kelvo
