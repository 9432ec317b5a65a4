// The notification area: the icons the add / modify / delete calls ask for,
// shown in whichever host the desktop has, and moved to another host when
// hosts come and go.
//
// Hosts: a StatusNotifierItem host (the watcher on the session bus) is used
// while one is there; each icon is then an item of our own with its own Id
// and Title, registered in reading order, and registered again whenever the
// watcher's owner changes (a panel restart). Without one, on X11, each icon
// is an XEmbed icon (Qt's), which docks whenever an XEmbed tray is there;
// the order is checked from the slots' places and the icons docked afresh
// in the other order when the tray put them the wrong way round. Reading
// order is the order the icons were added: left to right on a horizontal
// panel, top to bottom on a vertical one.
//
// Mouse activity on an icon registered with a callback message is handed
// on as the window message it stands for: 512 when the pointer rests on the
// icon (the tool-tip moment), 513 for a left press, 515 for a left double
// click, 516 for a right press, 519 for a middle press.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/types.h"

class QMenu;
class QSystemTrayIcon;

namespace kelvo {

class TrayPictures;

constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
constexpr std::uint32_t WM_RBUTTONDOWN = 516;
constexpr std::uint32_t WM_MBUTTONDOWN = 519;

enum class TrayHost { None, StatusNotifier, XEmbed };

class TrayArea {
public:
    // window, callback message of the icon, mouse message
    using Callback = std::function<void(HWND, std::uint32_t, std::uint32_t)>;

    TrayArea(const TrayPictures& pictures, const CodePage& codePage, Callback callback);
    ~TrayArea();
    TrayArea(const TrayArea&) = delete;
    TrayArea& operator=(const TrayArea&) = delete;

    // NIM_ADD of an id already there, and NIM_MODIFY or NIM_DELETE of one
    // that is not, change nothing and return false, as the shell does.
    bool Notify(std::uint32_t message, const NOTIFYICONDATA& data);

    // What an icon shows now (tests, tools); nullptr when it is not there.
    struct Shown {
        HWND window = 0;
        std::uint32_t flags = 0;
        std::uint32_t callbackMessage = 0;
        HICON picture = 0;
        std::string tip;  // UTF-8
    };
    const Shown* Find(std::uint32_t id) const;

    // The host the icons are in now.
    TrayHost Host() const { return host_; }
    // Where an icon is on the screen, as far as the host tells: its XEmbed
    // slot, or the point a StatusNotifierItem host gave with the latest
    // press (a 1 x 1 rectangle); empty when unknown.
    QRect Anchor(std::uint32_t id) const;

    // Where the program cannot place a menu beside the icon itself (on
    // Wayland), the host is given this one to show, for the icon `id`.
    void MenuThroughHost(std::uint32_t id, QMenu& menu);

    // Hands on a mouse message as if it came from the icon (tests).
    void Deliver(std::uint32_t id, std::uint32_t mouseMessage);

    // The hosts may have changed: choose again (a tray appeared, a bus
    // went). Called by the platform's own watches.
    void HostsChanged();

private:
    struct Icon;
    class Watches;
    void Apply(Icon& icon, const NOTIFYICONDATA& data, bool adding);
    void MoveTo(TrayHost host);
    void RegisterItems();
    void WhenHostIsThere(std::vector<std::uint32_t> ids, unsigned generation, int attempt);
    void RegisterNext(std::vector<std::uint32_t> ids, unsigned generation);
    void DockXEmbed();
    void UndockXEmbed();
    void CheckXEmbedOrder(unsigned generation, int attempt);
    void Show(std::uint32_t id);
    std::vector<std::uint32_t> ReadingOrder() const;
    TrayHost Wanted() const;

    const TrayPictures& pictures_;
    const CodePage& codePage_;
    Callback callback_;
    std::map<std::uint32_t, std::unique_ptr<Icon>> icons_;
    std::vector<std::uint32_t> added_;  // ids in the order they were added
    TrayHost host_ = TrayHost::None;
    QString watcherOwner_;
    std::map<std::uint32_t, QMenu*> hostMenus_;
    int largestPixmap_ = 64;
    bool xembedReversed_ = false;  // dock newest-first trays' way
    bool xembedOrderChecked_ = false;
    bool placing_ = false;
    QRect lastChecked_[2];     // the slots the latest order check saw
    unsigned generation_ = 0;  // stale registrations and checks give up
    QObject context_;
    std::unique_ptr<Watches> watches_;
};

}  // namespace kelvo
