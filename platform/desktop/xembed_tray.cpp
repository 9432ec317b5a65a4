/*
 * Keeps one small X window per icon, offers each to the tray manager, and reacts as the server
 * reports back. FindManager learns the manager and the visual to use, DockAll creates and offers
 * the windows, and OnEvent then follows embedding, painting and the pointer. order_ holds the ids
 * in reading order and icons_ their state, so Add and Remove must change both together. Waiting is
 * done with event loop timers; each clears its stored id when it fires, so a nonzero id means one
 * is pending.
 */
#include "platform/desktop/xembed_tray.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvo {

namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kSystemTrayRequestDock = 0;
constexpr std::uint32_t kXEmbedMapped = 1;
constexpr int kArt = 16;  // what the windows ask for
// The pointer resting this long on an icon is the tool-tip moment.
constexpr milliseconds kHoverRest{500};
constexpr xcb_timestamp_t kDoubleClickMs = 400;
// A tray that has not taken an icon this long after the request is asked
// again, and again at twice the wait, up to the longest: a panel that
// starts on a loaded machine can drop requests for many seconds, and an
// icon it never took would be missing until the next tray.
constexpr milliseconds kDockRetry{2000};
// The waits double from kDockRetry and stop growing here: 2, 4, 8 and 16 seconds, then 30 instead
// of 32.
constexpr milliseconds kLongestDockRetry{30000};
constexpr milliseconds kRedrawAfterMap{300};
constexpr std::uint32_t kIconEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_ENTER_WINDOW |
                                      XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION;

// xcb hands out replies allocated with malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Fits an 8-bit channel into the bits a visual's mask gives it, dropping low bits or padding with
// zeros. For 0x80 and mask 0xf800 the shift is 11 and the width 5, so 0x80 >> 3 is 0x10 and the
// result 0x8000.
std::uint32_t Channel(std::uint32_t value8, std::uint32_t mask) {
    // An empty mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
    return (v << shift) & mask;
}

// count is in items of format bits, not in bytes: two 32-bit values are format 32 and count 2.
void SetProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                 std::uint32_t count, const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
}

}  // namespace

XEmbedTray::XEmbedTray(EventLoop& loop, XConnection& x, XEmbedCallbacks callbacks)
    : loop_(loop), x_(x), callbacks_(std::move(callbacks)) {
    listener_ = x_.AddListener([this](const xcb_generic_event_t& e) { OnEvent(e); });
    // The MANAGER announcement goes to the root window's structure listeners.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Selected before FindManager asks for the owner, so a tray that starts just after that
    // question still reaches us through its announcement.
    xcb_change_window_attributes(x_.Raw(), x_.Root(), XCB_CW_EVENT_MASK, &mask);
    FindManager();
    x_.Flush();
}

XEmbedTray::~XEmbedTray() {
    // Cancels the hover timers too. The remaining timers and the listener all capture this, so
    // they have to be gone before the object is.
    Undock();
    for (EventLoop::Id t : {checkTimer_, retryTimer_, dockTimer_, redrawTimer_})
        if (t) loop_.Cancel(t);
    if (gc_ != XCB_NONE) xcb_free_gc(x_.Raw(), gc_);
    if (colormap_ != XCB_NONE) xcb_free_colormap(x_.Raw(), colormap_);
    x_.RemoveListener(listener_);
    x_.Flush();
}

// Waits for the server's replies. Callers have undocked by now or have no icons yet, so visual_
// and depth_ can change without leaving windows of the old kind.
void XEmbedTray::FindManager() {
    xcb_connection_t* c = x_.Raw();
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x_.Atoms().traySelection), nullptr));
    // A failed request counts as no tray.
    manager_ = owner ? owner->owner : XCB_NONE;
    if (manager_ == XCB_NONE) return;
    // Its end is our cue to leave it.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, manager_, XCB_CW_EVENT_MASK, &mask);

    // The visual the tray asks icons to use; a 32-bit one composites the
    // transparent pixels over the panel.
    xcb_visualid_t wanted = 0;
    Reply<xcb_get_property_reply_t> visual(xcb_get_property_reply(
        c, xcb_get_property(c, 0, manager_, x_.Atoms().trayVisual, XCB_ATOM_VISUALID, 0, 1), nullptr));
    // Type, format and length are checked before the value is read, as another program wrote the
    // property.
    if (visual && visual->format == 32 && xcb_get_property_value_length(visual.get()) >= 4)
        wanted = *static_cast<const std::uint32_t*>(xcb_get_property_value(visual.get()));
    std::uint8_t depth = 0;
    const xcb_visualtype_t* type = wanted ? x_.Visual(wanted, &depth) : nullptr;
    // Anything but a known 32-bit visual falls back to the root window's visual and depth.
    if (!type || depth != 32) {
        wanted = x_.Screen().root_visual;
        type = x_.Visual(wanted, &depth);
        depth = x_.Screen().root_depth;
    }
    if (wanted != visual_) {
        if (colormap_ != XCB_NONE) xcb_free_colormap(c, colormap_);
        colormap_ = XCB_NONE;
        visual_ = wanted;
        depth_ = depth;
        // A window whose depth differs from its parent's cannot inherit the colormap, so the
        // 32-bit visual needs one of its own. At other depths colormap_ stays XCB_NONE.
        if (depth_ == 32) {
            colormap_ = xcb_generate_id(c);
            xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, x_.Root(), visual_);
        }
        // When the visual is not found the masks keep their previous values.
        if (type) {
            redMask_ = type->red_mask;
            greenMask_ = type->green_mask;
            blueMask_ = type->blue_mask;
        }
    }
}

void XEmbedTray::SetActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active_) {
        orderChecked_ = false;
        DockAll();
    } else {
        Undock();
    }
    x_.Flush();
}

// Keeps the pointer, not a copy: the picture must outlive the icon or be replaced through Update.
// An id already present is ignored, its picture included.
void XEmbedTray::Add(std::uint32_t id, const IconPixels* picture) {
    if (icons_.count(id)) return;
    icons_[id].picture = picture;
    order_.push_back(id);
    if (active_ && manager_ != XCB_NONE && dockTimer_ == 0) {
        // Icons added together are docked together, in order, once the
        // caller is done: a later one docked alone would land out of order.
        dockTimer_ = loop_.After(milliseconds(0), [this] {
            dockTimer_ = 0;
            // Icons docked earlier are withdrawn as well, so the whole set is offered again in
            // sequence.
            Undock();
            orderChecked_ = false;
            DockAll();
            x_.Flush();
        });
    }
}

// Compares pointers, not pixels: changing a picture in place and passing the same pointer redraws
// nothing.
void XEmbedTray::Update(std::uint32_t id, const IconPixels* picture) {
    auto it = icons_.find(id);
    if (it == icons_.end() || it->second.picture == picture) return;
    it->second.picture = picture;
    if (it->second.window != XCB_NONE) {
        Draw(it->second);
        x_.Flush();
    }
}

void XEmbedTray::Remove(std::uint32_t id) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return;
    if (it->second.window != XCB_NONE) xcb_destroy_window(x_.Raw(), it->second.window);
    if (it->second.hoverTimer) loop_.Cancel(it->second.hoverTimer);
    icons_.erase(it);
    std::erase(order_, id);
    x_.Flush();
}

// Forgets the window ids at once, so the destroy notices that arrive later match no icon. Leaves
// the flush to the caller. A retry timer still running finds no windows to ask for and ends by
// itself.
void XEmbedTray::Undock() {
    for (auto& [id, icon] : icons_) {
        if (icon.window != XCB_NONE) xcb_destroy_window(x_.Raw(), icon.window);
        icon.window = XCB_NONE;
        icon.embedded = false;
        icon.placed = {};
        if (icon.hoverTimer) loop_.Cancel(icon.hoverTimer);
        icon.hoverTimer = 0;
    }
    // The next docking starts with no earlier look to compare with and a full count of tries.
    lastLook_.clear();
    looks_ = 0;
}

void XEmbedTray::DockAll() {
    if (!active_ || manager_ == XCB_NONE) return;
    // Only this copy is turned round; order_ stays in reading order, which CheckOrder relies on.
    std::vector<std::uint32_t> ids = order_;
    if (reversed_) std::reverse(ids.begin(), ids.end());
    for (std::uint32_t id : ids)
        Dock(icons_.at(id));
    ScheduleCheck(300);
    // ScheduleRetry overwrites retryTimer_, so a pending one is cancelled first or two chains
    // would run side by side.
    if (retryTimer_) loop_.Cancel(retryTimer_);
    retryDelay_ = kDockRetry;
    ScheduleRetry();
}

// Arms one retry, which arms the next only if it had something to ask for. The chain therefore
// ends once no window is left waiting, and DockAll starts a new one.
void XEmbedTray::ScheduleRetry() {
    retryTimer_ = loop_.After(retryDelay_, [this] {
        retryTimer_ = 0;
        // Trays that were still starting can drop a request: ask again for
        // what they have not taken.
        bool asked = false;
        std::vector<std::uint32_t> ids = order_;
        if (reversed_) std::reverse(ids.begin(), ids.end());
        for (std::uint32_t id : ids) {
            Icon& icon = icons_.at(id);
            // Skips icons with no window as well as those already taken: a retry repeats requests
            // and does not create windows.
            if (icon.window == XCB_NONE || icon.embedded || manager_ == XCB_NONE) continue;
            Dock(icon);
            asked = true;
        }
        if (asked) {
            x_.Flush();
            retryDelay_ = std::min(retryDelay_ * 2, kLongestDockRetry);
            ScheduleRetry();
        }
    });
}

// Creates the window only if the icon has none, but sends the dock request on each call, which is
// what lets ScheduleRetry use it to ask again. The window is not mapped here; the XEmbed flag asks
// the tray to do that.
void XEmbedTray::Dock(Icon& icon) {
    xcb_connection_t* c = x_.Raw();
    if (icon.window == XCB_NONE) {
        icon.window = xcb_generate_id(c);
        icon.width = icon.height = kArt;
        if (depth_ == 32) {
            // Values must follow the order of the mask bits, lowest first: background, border,
            // events, colormap. The border is given because its default is copied from the parent,
            // which is an error when the depths differ. Background 0 is fully transparent.
            const std::uint32_t values[] = {0, 0, kIconEvents, colormap_};
            xcb_create_window(c, depth_, icon.window, x_.Root(), 0, 0, kArt, kArt, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              visual_, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                              values);
        } else {
            // The panel's own background shows through the transparent pixels.
            const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, kIconEvents};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, icon.window, x_.Root(), 0, 0, kArt, kArt, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        }
        // The XEmbed version, then the flags.
        const std::uint32_t info[] = {0, kXEmbedMapped};
        SetProperty(c, icon.window, x_.Atoms().xembedInfo, x_.Atoms().xembedInfo, 32, 2, info);
        static const char kClass[] = "kelvo\0Kelvo";
        // WM_CLASS is two strings, each ended by a nul. sizeof counts the literal's closing nul,
        // giving the 12 bytes needed.
        SetProperty(c, icon.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
        SetProperty(c, icon.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 5, "Kelvo");
        SetProperty(c, icon.window, x_.Atoms().wmName, x_.Atoms().utf8String, 8, 5, "Kelvo");
        // The size the icon wants: trays that honour it keep the two
        // pictures side by side at 16 x 16.
        std::uint32_t hints[18] = {};
        hints[0] = 8 | 16 | 256;  // PSize, PMinSize, PBaseSize
        // Slots 3 and 4 are width and height, 5 and 6 the minimum, 15 and 16 the base size.
        hints[3] = hints[4] = kArt;
        hints[5] = hints[6] = kArt;
        hints[15] = hints[16] = kArt;
        SetProperty(c, icon.window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        // A graphics context works only on drawables of the depth it was made for, so it is shared
        // by the icons until the depth changes.
        if (gc_ == XCB_NONE || gcDepth_ != depth_) {
            if (gc_ != XCB_NONE) xcb_free_gc(c, gc_);
            gc_ = xcb_generate_id(c);
            xcb_create_gc(c, gc_, icon.window, 0, nullptr);
            gcDepth_ = depth_;
        }
    }
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = manager_;
    m.type = x_.Atoms().trayOpcode;
    m.data.data32[0] = XCB_CURRENT_TIME;
    m.data.data32[1] = kSystemTrayRequestDock;
    m.data.data32[2] = icon.window;
    // With an empty event mask the server delivers the message to the client that created the
    // manager's window.
    xcb_send_event(c, 0, manager_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
}

// The source alpha is dropped. With the usual 8-bit masks at depth 32, 0x80336699 first becomes
// 0x00336699, then 0xff336699 as the bits outside the masks are set.
std::uint32_t XEmbedTray::Pixel(std::uint32_t argb) const {
    const std::uint32_t rgb = Channel((argb >> 16) & 0xff, redMask_) | Channel((argb >> 8) & 0xff, greenMask_) |
                              Channel(argb & 0xff, blueMask_);
    if (depth_ != 32) return rgb;
    return rgb | ~(redMask_ | greenMask_ | blueMask_);  // opaque
}

void XEmbedTray::Draw(const Icon& icon) {
    xcb_connection_t* c = x_.Raw();
    if (icon.window == XCB_NONE) return;
    // Zero width and height mean up to the window's far edges. The first 0 asks for no expose
    // events, which would otherwise call Draw again without end.
    xcb_clear_area(c, 0, icon.window, 0, 0, 0, 0);
    const IconPixels* art = icon.picture;
    if (!art || art->width <= 0 || art->height <= 0 || gc_ == XCB_NONE) return;
    // The largest whole multiple that fits, but at least 1. Art of 16 in a slot of 40 is drawn at
    // 2 with a margin of 4; in a slot of 12 it stays at 1 and starts at -2, cropped on both sides.
    const int scale = std::max(1, std::min(icon.width / art->width, icon.height / art->height));
    const int ox = (icon.width - art->width * scale) / 2;
    const int oy = (icon.height - art->height * scale) / 2;
    // One request per colour: the runs of each row drawn in it.
    std::vector<std::pair<std::uint32_t, std::vector<xcb_rectangle_t>>> byColour;
    for (int y = 0; y < art->height; ++y) {
        for (int x = 0; x < art->width;) {
            const std::uint32_t p = art->argb[static_cast<std::size_t>(y * art->width + x)];
            int run = 1;
            // Equal neighbours become one rectangle. Pixels 3 to 5 at scale 2 and margin 4 give x
            // 10 and width 6.
            while (x + run < art->width && art->argb[static_cast<std::size_t>(y * art->width + x + run)] == p)
                ++run;
            // Less than half opaque is left out, so the cleared background shows there.
            if ((p >> 24) >= 0x80) {
                auto it = std::find_if(byColour.begin(), byColour.end(), [&](const auto& e) { return e.first == p; });
                if (it == byColour.end()) it = byColour.insert(byColour.end(), {p, {}});
                it->second.push_back(xcb_rectangle_t{
                    static_cast<std::int16_t>(ox + x * scale), static_cast<std::int16_t>(oy + y * scale),
                    static_cast<std::uint16_t>(run * scale), static_cast<std::uint16_t>(scale)});
            }
            x += run;
        }
    }
    for (const auto& [argb, rects] : byColour) {
        const std::uint32_t pixel = Pixel(argb);
        xcb_change_gc(c, gc_, XCB_GC_FOREGROUND, &pixel);
        xcb_poly_fill_rectangle(c, icon.window, gc_, static_cast<std::uint32_t>(rects.size()), rects.data());
    }
}

// Undocked icons all hold XCB_NONE, so without the second test that value would match the first of
// them.
XEmbedTray::Icon* XEmbedTray::Of(xcb_window_t window) {
    for (auto& [id, icon] : icons_)
        if (icon.window == window && window != XCB_NONE) return &icon;
    return nullptr;
}

std::uint32_t XEmbedTray::IdOf(xcb_window_t window) const {
    for (const auto& [id, icon] : icons_)
        if (icon.window == window && window != XCB_NONE) return id;
    return 0;
}

void XEmbedTray::OnEvent(const xcb_generic_event_t& e) {
    // The top bit marks events sent by another client. The tray's announcement is one of these:
    // type 33 arrives as 161, and masking makes it 33 again.
    switch (e.response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(e);
            // Announcements for selections other than our screen's tray are ignored.
            if (m.type != x_.Atoms().manager || m.data.data32[1] != x_.Atoms().traySelection) return;
            // A new tray: whatever was docked went with the old one.
            Undock();
            FindManager();
            orderChecked_ = false;
            DockAll();
            x_.Flush();
            if (callbacks_.trayChanged) callbacks_.trayChanged(TrayPresent());
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& d = reinterpret_cast<const xcb_destroy_notify_event_t&>(e);
            if (d.window == manager_ && manager_ != XCB_NONE) {
                // Cleared before the callback, so that TrayPresent already agrees with what it is
                // told. active_ stays as it was, and the next announcement docks the icons again.
                manager_ = XCB_NONE;
                Undock();
                x_.Flush();
                if (callbacks_.trayChanged) callbacks_.trayChanged(false);
            } else if (Icon* icon = Of(d.window)) {
                // The window is gone, perhaps along with the tray's own that held it. Retries pass
                // the icon over; the next DockAll makes a new window.
                icon->window = XCB_NONE;
                icon->embedded = false;
            }
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& r = reinterpret_cast<const xcb_reparent_notify_event_t&>(e);
            if (Icon* icon = Of(r.window)) {
                // Back under the root means the tray has let go, and a retry still pending will
                // ask again.
                icon->embedded = r.parent != x_.Root();
                if (icon->embedded && !orderChecked_) ScheduleCheck(300);
            }
            return;
        }
        case XCB_MAP_NOTIFY: {
            // Some trays take the window's contents over only once it shows
            // (a compositing panel redirects it): draw it again then, and a
            // moment later, when the panel has settled.
            const auto& m = reinterpret_cast<const xcb_map_notify_event_t&>(e);
            if (Icon* icon = Of(m.window)) {
                Draw(*icon);
                // Restarted by each icon that maps, so several appearing together share one late
                // redraw of them all.
                if (redrawTimer_) loop_.Cancel(redrawTimer_);
                redrawTimer_ = loop_.After(kRedrawAfterMap, [this] {
                    redrawTimer_ = 0;
                    for (const auto& [id, shown] : icons_)
                        Draw(shown);
                    x_.Flush();
                });
            }
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& n = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
            if (Icon* icon = Of(n.window)) {
                // A move alone needs no redraw, but it can change the order, so the check below
                // runs for both.
                if (icon->width != n.width || icon->height != n.height) {
                    icon->width = n.width;
                    icon->height = n.height;
                    Draw(*icon);
                }
                if (!orderChecked_) ScheduleCheck(300);
            }
            return;
        }
        case XCB_EXPOSE: {
            const auto& x = reinterpret_cast<const xcb_expose_event_t&>(e);
            // More exposes of the same window follow. Draw repaints it whole, so the last one is
            // enough.
            if (x.count != 0) return;
            if (Icon* icon = Of(x.window)) Draw(*icon);
            return;
        }
        case XCB_BUTTON_PRESS: {
            const auto& b = reinterpret_cast<const xcb_button_press_event_t&>(e);
            Icon* icon = Of(b.event);
            if (!icon) return;
            const std::uint32_t id = IdOf(b.event);
            // By the server's clock: the second press of two on the same icon
            // close together, unless what the first opened took presses
            // in between (ForgetPresses).
            bool doubleClick = false;
            if (b.detail == 1) {
                // Unsigned subtraction stays right when the server's clock wraps: from 0xffffff00
                // to 0x40 is 0x140, or 320 ms, still a double click.
                doubleClick = icon->pressed && b.time - icon->lastPress < kDoubleClickMs;
                // A completed pair is used up. Presses at 0, 200 and 350 ms count as single,
                // double, single.
                icon->pressed = !doubleClick;
                icon->lastPress = b.time;
            }
            if (icon->hoverTimer) loop_.Cancel(icon->hoverTimer);
            icon->hoverTimer = 0;
            // Comes last, since the callback may call Remove and leave icon dangling.
            if (callbacks_.press) callbacks_.press(id, b.detail, doubleClick, b.root_x, b.root_y);
            return;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_MOTION_NOTIFY: {
            // Both carry the window and the root place at the same offsets.
            const auto& m = reinterpret_cast<const xcb_motion_notify_event_t&>(e);
            Icon* icon = Of(m.event);
            if (!icon) return;
            const std::uint32_t id = IdOf(m.event);
            // Every movement restarts the wait, so hover fires only after the pointer has been
            // still for kHoverRest.
            if (icon->hoverTimer) loop_.Cancel(icon->hoverTimer);
            const int rx = m.root_x, ry = m.root_y;
            icon->hoverTimer = loop_.After(kHoverRest, [this, id, rx, ry] {
                // Looked up again by id, as the icon may have been removed since.
                auto it = icons_.find(id);
                if (it == icons_.end()) return;
                it->second.hoverTimer = 0;
                if (callbacks_.hover) callbacks_.hover(id, rx, ry);
            });
            return;
        }
        case XCB_LEAVE_NOTIFY: {
            const auto& l = reinterpret_cast<const xcb_leave_notify_event_t&>(e);
            Icon* icon = Of(l.event);
            if (!icon) return;
            if (icon->hoverTimer) loop_.Cancel(icon->hoverTimer);
            icon->hoverTimer = 0;
            if (callbacks_.leave) callbacks_.leave(IdOf(l.event));
            return;
        }
        default: return;
    }
}

// Keeps at most one check pending. A new call replaces it, so a burst of tray events pushes the
// check back until they stop.
void XEmbedTray::ScheduleCheck(int delayMs) {
    if (checkTimer_) loop_.Cancel(checkTimer_);
    checkTimer_ = loop_.After(milliseconds(delayMs), [this] {
        checkTimer_ = 0;
        CheckOrder();
    });
}

// Asks the server for the position and waits for the answer, while the size is the one from the
// last configure event. The result is empty if the window is not embedded or the request fails.
XRect XEmbedTray::Geometry(std::uint32_t id) const {
    auto it = icons_.find(id);
    if (it == icons_.end() || it->second.window == XCB_NONE || !it->second.embedded) return {};
    xcb_connection_t* c = x_.Raw();
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, it->second.window, x_.Root(), 0, 0), nullptr));
    if (!at) return {};
    return XRect{at->dst_x, at->dst_y, it->second.width, it->second.height};
}

void XEmbedTray::ForgetPresses() {
    for (auto& [id, icon] : icons_)
        icon.pressed = false;
}

xcb_window_t XEmbedTray::Window(std::uint32_t id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? XCB_NONE : it->second.window;
}

// Compares the first two icons' places on the screen with order_, once two looks in a row agree.
// The first look after an Undock has nothing to match, so a verdict takes at least two.
void XEmbedTray::CheckOrder() {
    if (!active_ || orderChecked_ || order_.size() < 2) {
        // A lone icon, or none, cannot be out of order.
        if (order_.size() < 2 && active_) orderChecked_ = true;
        return;
    }
    std::vector<XRect> look;
    for (std::uint32_t id : order_)
        look.push_back(Geometry(id));
    x_.Flush();
    // Two icons at the same spot are not laid out yet, even if both are embedded.
    const bool docked = std::none_of(look.begin(), look.end(), [](const XRect& r) { return r.Empty(); }) &&
                        !(look[0].x == look[1].x && look[0].y == look[1].y);
    // A tray still laying out moves its icons: the places must hold still.
    const bool still = docked && look == lastLook_;
    lastLook_ = look;
    if (!still) {
        // Gives up after 20 looks; later reparent or configure events can still start another.
        if (++looks_ < 20) ScheduleCheck(docked ? 300 : 200);
        return;
    }
    // Measured between centres, so slots of different sizes compare fairly. Slots 24 wide at x 100
    // and 124 have centres 112 and 136, so dx is 24; docked backwards it is -24.
    const int dx = (look[1].x + look[1].width / 2) - (look[0].x + look[0].width / 2);
    const int dy = (look[1].y + look[1].height / 2) - (look[0].y + look[0].height / 2);
    // The larger distance tells how the panel runs: left to right or top to bottom. A tie counts
    // as horizontal.
    const bool inOrder = std::abs(dx) >= std::abs(dy) ? dx > 0 : dy > 0;
    if (inOrder) {
        orderChecked_ = true;
        return;
    }
    // Backwards: dock both afresh the other way round, and check once more
    // without turning again.
    reversed_ = !reversed_;
    Undock();
    DockAll();
    orderChecked_ = true;
    x_.Flush();
}

}  // namespace kelvo
