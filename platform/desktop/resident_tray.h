// The notification area of the resident program, with no toolkit: the
// icons the add / modify / delete calls ask for, shown in whichever host
// the desktop has, and moved when hosts come and go.
//
// Hosts: a StatusNotifierItem host that answers is used while there is
// one; without one, on X11, the icons are XEmbed icons docked in the tray
// manager's panel. Until either is there the icons wait (said once on
// standard error, and again when one appears).
//
// Mouse activity on an icon registered with a callback message is handed
// on as the window message it stands for: 512 when the pointer rests on the
// icon (the tool-tip moment), 513 for a left press, 515 for the second
// press of a left double click, 516 for a right press, 519 for a middle
// press.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/desktop/icon_art.h"
#include "platform/desktop/xembed_tray.h"
#include "platform/linux/event_loop.h"
#include "platform/types.h"

namespace kelvo {

constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
constexpr std::uint32_t WM_RBUTTONDOWN = 516;
constexpr std::uint32_t WM_MBUTTONDOWN = 519;

enum class TrayHost { None, StatusNotifier, XEmbed };
const char* TrayHostName(TrayHost host);

// Where a press came from, for placing the menu beside the icon.
struct TrayPress {
    std::uint32_t id = 0;
    TrayHost host = TrayHost::None;
    int x = 0, y = 0;  // the pointer on X11; the host's point on StatusNotifierItem
    XRect icon;        // the icon's slot where it is known
    std::string hostProgram;
};

class ResidentTray {
public:
    struct Events {
        // window, callback message of the icon, mouse message
        std::function<void(HWND, std::uint32_t, std::uint32_t)> callback;
        // The pointer rests on an icon with a tip / left it (XEmbed only:
        // StatusNotifierItem hosts show the tip themselves).
        std::function<void(const std::string& tipUtf8, int x, int y)> showTip;
        std::function<void()> hideTip;
    };

    // `x` may be nullptr (no X display: StatusNotifierItem only).
    ResidentTray(EventLoop& loop, XConnection* x, const IconArt& art, const CodePage& codePage, Events events);
    ~ResidentTray();
    ResidentTray(const ResidentTray&) = delete;
    ResidentTray& operator=(const ResidentTray&) = delete;

    // NIM_ADD of an id already there, and NIM_MODIFY or NIM_DELETE of one
    // that is not, change nothing and return false, as the shell does.
    bool Notify(std::uint32_t message, const NOTIFYICONDATA& data);

    struct Shown {
        HWND window = 0;
        std::uint32_t flags = 0;
        std::uint32_t callbackMessage = 0;
        HICON picture = 0;
        std::string tip;  // UTF-8
    };
    const Shown* Find(std::uint32_t id) const;

    TrayHost Host() const { return host_; }
    // The latest press on an icon, for the menu's place.
    const TrayPress& LastPress() const { return lastPress_; }
    XEmbedTray* XEmbed() { return xembed_.get(); }

    // Hands on a mouse message as if it came from the icon.
    void Deliver(std::uint32_t id, std::uint32_t mouseMessage);

    // The hosts may have changed: choose again.
    void HostsChanged();

    // Another host kind (StatusNotifierItem) plugs in here: whether it has
    // a host that answers, and how icons go into it.
    struct OtherHost {
        std::function<bool()> available;
        // Whether `available` is known yet: until then no host is chosen,
        // so the icons do not dock in an XEmbed tray for a moment before
        // the StatusNotifierItem host takes them.
        std::function<bool()> settled;
        std::function<void(std::uint32_t id, const Shown&)> add;
        std::function<void(std::uint32_t id, const Shown&)> update;
        std::function<void(std::uint32_t id)> remove;
    };
    void SetStatusNotifier(OtherHost host) { sni_ = std::move(host); }
    // A press from the StatusNotifierItem host.
    void PressFromHost(std::uint32_t id, std::uint32_t mouseMessage, int x, int y, std::string hostProgram);

private:
    TrayHost Wanted() const;
    void MoveTo(TrayHost host);
    void SayWhereIconsAre();

    EventLoop& loop_;
    XConnection* x_;
    const IconArt& art_;
    const CodePage& codePage_;
    Events events_;
    std::unique_ptr<XEmbedTray> xembed_;
    OtherHost sni_;
    std::map<std::uint32_t, Shown> icons_;
    std::vector<std::uint32_t> added_;
    TrayHost host_ = TrayHost::None;
    TrayPress lastPress_;
    bool saidWaiting_ = false;
    bool saidFound_ = false;
    EventLoop::Id choose_ = 0;
};

}  // namespace kelvo
