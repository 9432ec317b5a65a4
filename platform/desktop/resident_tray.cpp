/*
 * Keeps one table of notification icons and shows it in the host that Wanted picks. Notify edits
 * the table and passes the edit on to the current host; it and HostsChanged compare Wanted with
 * host_ and call MoveTo when the two differ. Mouse activity travels the other way, from the XEmbed
 * callbacks or PressFromHost through Deliver to events_.callback. icons_ holds the state by id and
 * added_ the same ids in the order they came, so the two must change together.
 */
#include "platform/desktop/resident_tray.h"

#include <cstdio>

namespace kelvo {

namespace {

// A host that answers this soon after start is not worth a word.
constexpr std::chrono::milliseconds kWaitingNote{2000};

}  // namespace

const char* TrayHostName(TrayHost host) {
    switch (host) {
        case TrayHost::StatusNotifier: return "a StatusNotifierItem host";
        case TrayHost::XEmbed: return "an XEmbed tray";
        case TrayHost::None: break;
    }
    return "none";
}

ResidentTray::ResidentTray(EventLoop& loop, XConnection* x, const IconArt& art, const CodePage& codePage, Events events)
    : loop_(loop), x_(x), art_(art), codePage_(codePage), events_(std::move(events)) {
    // Without a working X connection xembed_ stays null, which is why the other methods test it
    // before use. The callbacks capture this, so the object has to stay at one address.
    if (x_ && x_->Ok()) {
        XEmbedCallbacks cb;
        cb.press = [this](std::uint32_t id, int button, bool doubleClick, int rx, int ry) {
            // Stored before Deliver runs, so the handler can already read LastPress() to place a
            // menu.
            lastPress_ = TrayPress{id, TrayHost::XEmbed, rx, ry, xembed_->Geometry(id), {}};
            // X numbers the buttons 1 left, 2 middle, 3 right. Button 1 with doubleClick set gives
            // 515, button 3 gives 516, and a wheel step (button 4) gives 0, which is not
            // delivered.
            const std::uint32_t message = button == 1   ? (doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                                          : button == 3 ? WM_RBUTTONDOWN
                                          : button == 2 ? WM_MBUTTONDOWN
                                                        : 0;
            if (message == WM_LBUTTONDOWN && events_.hideTip) events_.hideTip();
            if (message) Deliver(id, message);
        };
        cb.hover = [this](std::uint32_t id, int rx, int ry) {
            Deliver(id, WM_MOUSEMOVE);
            // Looked up after Deliver, because the handler may have changed the tip or deleted the
            // icon.
            auto it = icons_.find(id);
            if (it == icons_.end() || !(it->second.flags & NIF_TIP) || it->second.tip.empty()) return;
            if (events_.showTip) events_.showTip(it->second.tip, rx, ry);
        };
        cb.leave = [this](std::uint32_t) {
            if (events_.hideTip) events_.hideTip();
        };
        cb.trayChanged = [this](bool) { HostsChanged(); };
        xembed_ = std::make_unique<XEmbedTray>(loop_, *x_, std::move(cb));
    }
}

ResidentTray::~ResidentTray() {
    // The pending note captures this and must not fire after destruction.
    if (choose_) loop_.Cancel(choose_);
}

// The order of the tests is the order of preference: with both hosts present StatusNotifier wins.
// An unset `settled` counts as settled, and an unset `available` as no such host.
TrayHost ResidentTray::Wanted() const {
    if (sni_.settled && !sni_.settled()) return TrayHost::None;
    if (sni_.available && sni_.available()) return TrayHost::StatusNotifier;
    if (xembed_ && xembed_->TrayPresent()) return TrayHost::XEmbed;
    return TrayHost::None;
}

void ResidentTray::HostsChanged() {
    // With no icons host_ may go stale; the next NIM_ADD compares it with Wanted again.
    if (icons_.empty()) return;
    const TrayHost wanted = Wanted();
    if (wanted != host_) MoveTo(wanted);
}

void ResidentTray::MoveTo(TrayHost host) {
    // Out of the old host first: an icon in two hosts at once shows twice.
    if (host_ == TrayHost::StatusNotifier && sni_.remove) {
        for (std::uint32_t id : added_)
            sni_.remove(id);
    }
    // Switches XEmbed off before the other host gets the icons below, or on after that host has
    // lost them.
    if (xembed_) xembed_->SetActive(host == TrayHost::XEmbed);
    host_ = host;
    if (host_ == TrayHost::StatusNotifier && sni_.add) {
        // Walks added_ rather than icons_, since the map is sorted by id: icons added as 5, 2
        // arrive as 5, 2 and not 2, 5. at() relies on each id here having an entry in icons_.
        for (std::uint32_t id : added_)
            sni_.add(id, icons_.at(id));
    }
    SayWhereIconsAre();
}

void ResidentTray::SayWhereIconsAre() {
    if (host_ == TrayHost::None) {
        if (saidWaiting_ || choose_) return;
        // The host is checked again when the time is up, so one that appears after 500 ms leaves
        // nothing on standard error. A nonzero choose_ keeps a second timer from being started
        // meanwhile.
        choose_ = loop_.After(kWaitingNote, [this] {
            choose_ = 0;
            if (host_ != TrayHost::None || saidWaiting_) return;
            saidWaiting_ = true;
            std::fputs(
                "kelvo: no notification area yet; waiting for one (an XEmbed tray or a StatusNotifierItem host)\n",
                stderr);
        });
        return;
    }
    if (saidWaiting_ && !saidFound_) {
        saidFound_ = true;
        std::fprintf(stderr, "kelvo: the icons are in %s now\n", TrayHostName(host_));
    }
}

bool ResidentTray::Notify(std::uint32_t message, const NOTIFYICONDATA& data) {
    auto it = icons_.find(data.uID);
    const std::uint32_t id = data.uID;
    switch (message) {
        case NIM_ADD: {
            if (it != icons_.end()) return false;
            Shown s;
            s.window = data.hWnd;
            // uFlags tells which fields of the caller's data are filled in; flags other than these
            // three are dropped.
            s.flags = data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
            if (data.uFlags & NIF_MESSAGE) s.callbackMessage = data.uCallbackMessage;
            if (data.uFlags & NIF_ICON) s.picture = data.hIcon;
            if (data.uFlags & NIF_TIP) s.tip = FromAnsi(TipBytes(data), codePage_);
            icons_.emplace(id, std::move(s));
            added_.push_back(id);
            // XEmbed gets the icon whichever host is in use, because MoveTo merely switches it
            // with SetActive and does not add icons there.
            if (xembed_) xembed_->Add(id, art_.Of(icons_.at(id).picture));
            const TrayHost wanted = Wanted();
            if (wanted != host_) {
                // MoveTo adds the whole of added_, this id included, so the direct add below must
                // stay in the other branch.
                MoveTo(wanted);
            } else if (host_ == TrayHost::StatusNotifier && sni_.add) {
                sni_.add(id, icons_.at(id));
            } else if (host_ == TrayHost::None) {
                SayWhereIconsAre();
            }
            return true;
        }
        case NIM_MODIFY: {
            if (it == icons_.end()) return false;
            Shown& s = it->second;
            bool changed = false;
            s.window = data.hWnd;
            // Flags accumulate: a modify can give an icon a tip it lacked, but leaving NIF_TIP out
            // keeps the old one.
            s.flags |= data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
            if (data.uFlags & NIF_MESSAGE) s.callbackMessage = data.uCallbackMessage;
            if ((data.uFlags & NIF_ICON) && data.hIcon != s.picture) {
                s.picture = data.hIcon;
                changed = true;
                if (xembed_) xembed_->Update(id, art_.Of(s.picture));
            }
            if (data.uFlags & NIF_TIP) {
                std::string tip = FromAnsi(TipBytes(data), codePage_);
                if (tip != s.tip) {
                    s.tip = std::move(tip);
                    changed = true;
                }
            }
            // Nothing is sent for what did not change.
            if (changed && host_ == TrayHost::StatusNotifier && sni_.update) sni_.update(id, s);
            return true;
        }
        case NIM_DELETE: {
            if (it == icons_.end()) return false;
            // The hosts are told while the entry still exists; then it leaves both containers, as
            // MoveTo would throw on an id left behind in added_.
            if (host_ == TrayHost::StatusNotifier && sni_.remove) sni_.remove(id);
            if (xembed_) xembed_->Remove(id);
            icons_.erase(it);
            std::erase(added_, id);
            return true;
        }
        default: return false;
    }
}

// The pointer stays good while other icons come and go, as std::map does not move its elements,
// but ends with this icon's NIM_DELETE.
const ResidentTray::Shown* ResidentTray::Find(std::uint32_t id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : &it->second;
}

void ResidentTray::PressFromHost(std::uint32_t id, std::uint32_t mouseMessage, int x, int y, std::string hostProgram) {
    lastPress_ = TrayPress{id, TrayHost::StatusNotifier, x, y, {}, std::move(hostProgram)};
    Deliver(id, mouseMessage);
}

void ResidentTray::Deliver(std::uint32_t id, std::uint32_t mouseMessage) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return;
    const Shown& s = it->second;
    // Only an icon registered with a callback message reports anything.
    if (!(s.flags & NIF_MESSAGE) || !events_.callback) return;
    events_.callback(s.window, s.callbackMessage, mouseMessage);
}

}  // namespace kelvo
