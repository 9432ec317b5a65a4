/*
 * Reads the active window from the root window's property and asks the window manager to activate
 * or raise a window by a client message to the root. Each call does nothing, or returns 0, when
 * the connection has no usable screen. Each ends with Flush, which sends the request and may run
 * event listeners before the call returns.
 */
#include "platform/desktop/x_foreground.h"

#include <cstdlib>

namespace kelvo {

namespace {

constexpr std::uint32_t kSourcePager = 2;

// A request to the window manager, sent as a pager sends it.
void AskWindowManager(XConnection& x, std::uint32_t window, xcb_atom_t message, std::uint32_t second,
                      std::uint32_t third) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = message;
    m.data.data32[0] = kSourcePager;
    m.data.data32[1] = second;
    m.data.data32[2] = third;
    // The substructure masks on the root are what a window manager selects, so they bring the
    // message to it.
    xcb_send_event(x.Raw(), 0, x.Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
}

}  // namespace

std::uint32_t XForeground::ActiveWindow() const {
    if (!x_.Ok()) return 0;
    xcb_connection_t* c = x_.Raw();
    auto cookie = xcb_get_property(c, 0, x_.Root(), x_.Atoms().activeWindow, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::uint32_t window = 0;
    // A missing property comes back with type 0 and no data, so type, format and length are
    // checked before the value is read.
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    x_.Flush();
    return window;
}

void XForeground::Activate(std::uint32_t window) const {
    if (!x_.Ok() || window == 0) return;
    AskWindowManager(x_, window, x_.Atoms().activeWindow, XCB_CURRENT_TIME, 0);
    x_.Flush();
}

void XForeground::Raise(std::uint32_t window) const {
    if (!x_.Ok() || window == 0) return;
    AskWindowManager(x_, window, x_.Atoms().restackWindow, XCB_NONE /* no sibling */, XCB_STACK_MODE_ABOVE);
    // Without a window manager the request goes nowhere; raise it directly.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x_.Raw(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    x_.Flush();
}

}  // namespace kelvo
