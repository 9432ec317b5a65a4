// The notification-area icons as StatusNotifierItems on the session bus,
// with no toolkit: sd-bus served from the resident's poll() loop.
//
// Each icon is an item with a connection and well-known name of its own
// (so hosts list the two apart), its own Id and Title, and pixmaps at whole
// multiples of its 16 x 16 art. The items are registered with the
// StatusNotifierWatcher in reading order (the order they were added; the
// other way round for hosts that list the newest first), again whenever the
// watcher's owner changes, and again after the bus comes back. Every call
// to the watcher has a deadline: a watcher that holds its name but does not
// answer counts as no host, so the icons can go to an XEmbed tray, and when
// it answers again the icons come back.
//
// A press is handed on raw: the point is the host's, which is not always a
// place on the screen (some hosts give it relative to the icon), so the
// host's program name goes with it for the caller to judge.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tray/main_form_logic.h"

namespace kelvo {

class EventLoop;

// A picture at its own size: row by row from the top, 0xAARRGGBB, as
// DecodeIco gives it.
struct SniPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    friend bool operator==(const SniPicture&, const SniPicture&) = default;
};

enum class SniPressKind { Primary, Secondary, Context };

struct SniPress {
    std::uint32_t iconId = 0;
    SniPressKind kind = SniPressKind::Primary;
    // As the host gave them.
    int x = 0;
    int y = 0;
    // The program that owns the watcher (its /proc/PID/comm); empty when
    // it cannot be told.
    std::string hostProgram;
};

struct SniTrayCallbacks {
    std::function<void(const SniPress&)> press;
    // An item of the exported menu was chosen (after the bus call has been
    // answered, from the loop: the command may open a window and wait).
    std::function<void(MenuItem)> menuItem;
    // The host is about to show the exported menu: the check marks may be
    // set (SetMenuChecks) before it reads them.
    std::function<void()> menuAboutToShow;
    // The host says it has opened or closed the exported menu (from the
    // loop).
    std::function<void()> menuOpenedOrClosed;
    // A host that answers came or went; the icons are shown in it while
    // true. Called once at the start too, with the first answer.
    std::function<void(bool available)> hostChanged;
};

class SniTray {
public:
    SniTray(EventLoop& loop, SniTrayCallbacks callbacks);
    ~SniTray();
    SniTray(const SniTray&) = delete;
    SniTray& operator=(const SniTray&) = delete;

    // The icon ids are the tray's (kLevelIconId, kTimeIconId), which name
    // the items (Id "kelvo-level" / "kelvo-time"). Add of an id already
    // there, and Update or Remove of one that is not, return false. The
    // tip is UTF-8; empty means none.
    bool Add(std::uint32_t iconId, const SniPicture& picture, const std::string& tip);
    bool Update(std::uint32_t iconId, const SniPicture& picture, const std::string& tip);
    bool Remove(std::uint32_t iconId);

    // The check marks of the log items in the exported menu.
    void SetMenuChecks(bool start, bool end);
    // The item's host draws the menu (kMenuEntries) and Activate is not
    // sent for a primary press; off: presses are handed on.
    void ExportMenu(std::uint32_t iconId, bool on);

    // A watcher is there and has answered: the icons are in its host.
    bool Available() const;
    // The first answer is in: whether there is a host that answers is
    // known (hostChanged has been called once, or is about to be). Until
    // then a watcher may be about to take the icons; it takes at most a
    // watcher's deadline.
    bool Settled() const;
    // The watcher owner's program name; empty when there is none.
    std::string HostProgram() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo
