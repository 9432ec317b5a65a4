/*
 * Connects to the X server, interns the atoms and hands events to the listeners. The constructor
 * puts the connection's descriptor on the event loop, which calls Serve when there is something to
 * read; Flush delivers the events xcb queued while a caller waited for a reply. Both run on the
 * listeners' list and can call listeners before they return. A null screen_ marks a connection
 * that cannot be used, so Ok() has to be checked before Screen() or Root(), which dereference it.
 */
#include "platform/desktop/x_connection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvo {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

XConnection::XConnection(EventLoop& loop, const std::string& display) : loop_(loop) {
    int screen = 0;
    connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
    // xcb_connect returns an object even when it fails, and that object still has to be given back
    // with xcb_disconnect.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    screenNumber_ = screen;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; it.rem > 0 && i < screen; ++i)
        xcb_screen_next(&it);
    // The display named a screen the server does not have. screen_ stays null, so Ok() is false,
    // while the destructor still closes the connection.
    if (it.rem == 0) return;
    screen_ = it.data;

    // One round trip for all of them.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    struct Name {
        const char* name;
        xcb_atom_t XAtoms::*atom;
    };
    // Holds a pointer into `selection`, which must live until the requests are made. On screen 0
    // that name is _NET_SYSTEM_TRAY_S0.
    const Name names[] = {
        {"_NET_SYSTEM_TRAY_OPCODE", &XAtoms::trayOpcode},
        {"_NET_SYSTEM_TRAY_VISUAL", &XAtoms::trayVisual},
        {selection.c_str(), &XAtoms::traySelection},
        {"MANAGER", &XAtoms::manager},
        {"_XEMBED_INFO", &XAtoms::xembedInfo},
        {"_NET_ACTIVE_WINDOW", &XAtoms::activeWindow},
        {"_NET_RESTACK_WINDOW", &XAtoms::restackWindow},
        {"_NET_WM_NAME", &XAtoms::wmName},
        {"UTF8_STRING", &XAtoms::utf8String},
        {"RESOURCE_MANAGER", &XAtoms::resourceManager},
    };
    static const char kXwayland[] = "XWAYLAND";
    const auto xwayland = xcb_query_extension(connection_, sizeof kXwayland - 1, kXwayland);
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    // All requests go out before the first reply is read; waiting inside this loop would cost a
    // round trip for each atom.
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(names[i].name)), names[i].name);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
        // A failed request leaves the atom at 0, its default.
        if (reply) atoms_.*(names[i].atom) = reply->atom;
    }

    Reply<xcb_query_extension_reply_t> extension(xcb_query_extension_reply(connection_, xwayland, nullptr));
    xwayland_ = extension && extension->present;

    watch_ = loop_.Watch(xcb_get_file_descriptor(connection_), POLLIN, [this](short) { Serve(); });
}

XConnection::~XConnection() {
    // The watch's callback holds `this`, so it has to go before the object does. watch_ is 0 when
    // the constructor gave up early or Serve has already removed it.
    if (watch_ != 0) loop_.Unwatch(watch_);
    if (connection_) xcb_disconnect(connection_);
}

xcb_visualid_t XConnection::VisualOfDepth(std::uint8_t depth) const {
    if (!screen_) return 0;
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0; xcb_depth_next(&d)) {
        if (d.data->depth != depth) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return v.data->visual_id;
    }
    return 0;
}

const xcb_visualtype_t* XConnection::Visual(xcb_visualid_t id, std::uint8_t* depth) const {
    if (!screen_) return nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != id) continue;
            if (depth) *depth = d.data->depth;
            return v.data;
        }
    }
    return nullptr;
}

int XConnection::AddListener(Listener listener) {
    // Ids count up and are not handed out again, so removing an old id cannot hit a newer
    // listener.
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void XConnection::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void XConnection::Flush() {
    if (!connection_) return;
    xcb_flush(connection_);
    // A reply read just now may have brought events along.
    for (xcb_generic_event_t* e; (e = xcb_poll_for_queued_event(connection_)) != nullptr;) {
        Reply<xcb_generic_event_t> event(e);
        const auto listeners = listeners_;  // a listener may add or remove others
        for (const auto& [id, listener] : listeners)
            listener(*event);
    }
}

void XConnection::Serve() {
    if (!connection_) return;
    // Drains the queue completely: events xcb has already read no longer make the descriptor
    // readable, so one left here could wait until the server sends something else.
    for (xcb_generic_event_t* e; (e = xcb_poll_for_event(connection_)) != nullptr;) {
        Reply<xcb_generic_event_t> event(e);
        // Delivery runs over a copy: a listener added during an event first hears the next one,
        // and one removed still gets this one.
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners)
            listener(*event);
    }
    if (xcb_connection_has_error(connection_)) {
        // A closed descriptor stays readable, so the loop would call Serve again and again if the
        // watch were kept.
        loop_.Unwatch(watch_);
        watch_ = 0;
        if (onBroken_) {
            // Moved to a local first, so the handler stays alive while it runs even if it sets
            // another through OnBroken.
            auto broken = std::move(onBroken_);
            broken();
        }
        return;
    }
    xcb_flush(connection_);
}

double XConnection::DotsPerInch() {
    if (!connection_ || !screen_) return 96;
    // The length is counted in units of four bytes, so this reads up to 64 KiB of the resources.
    auto cookie = xcb_get_property(connection_, 0, Root(), atoms_.resourceManager, XCB_ATOM_STRING, 0, 16384);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->format != 8) return 96;
    const std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Xft.dpi:", 0) != 0) continue;
        // "Xft.dpi:" is 8 characters long and atof skips the blanks after it, so "Xft.dpi:\t144"
        // gives 144. A value that is no number gives 0, and the search goes on to the next line.
        const double dpi = std::atof(line.c_str() + 8);
        if (dpi > 0) return dpi;
    }
    return 96;
}

}  // namespace kelvo
