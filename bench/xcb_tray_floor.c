/* The least an XEmbed tray program can cost: two 16 x 16 icons docked
 * straight over xcb, painted when the tray exposes them, and a one-second
 * poll() timeout that does nothing. bench/footprint runs it beside kelvo as
 * the floor under any toolkit. */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

enum { kOpcodeRequestDock = 0, kIcons = 2, kSize = 16 };

/* Costs a round trip to the server, which creates the atom if it does not exist yet. A failed
   reply gives XCB_NONE. The reply belongs to the caller, and free() accepts the null one. */
static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t atom = r ? r->atom : XCB_NONE;
    free(r);
    return atom;
}

/* XCB_NONE means that no tray is running (or that the request failed); main then leaves the icons
   undocked until a tray announces itself. */
static xcb_window_t TrayOwner(xcb_connection_t* c, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), NULL);
    xcb_window_t owner = r ? r->owner : XCB_NONE;
    free(r);
    return owner;
}

/* Sends the tray one dock request per icon. The flush matters because xcb buffers requests and the
   caller goes on to sleep in poll(). */
static void Dock(xcb_connection_t* c, xcb_window_t tray, xcb_atom_t opcode, const xcb_window_t* icons) {
    for (int i = 0; i < kIcons; ++i) {
        xcb_client_message_event_t e;
        /* Leaves the data words that the request does not use at zero. */
        memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = tray;
        e.type = opcode;
        e.data.data32[0] = XCB_CURRENT_TIME;
        e.data.data32[1] = kOpcodeRequestDock;
        e.data.data32[2] = icons[i];
        xcb_send_event(c, 0, tray, XCB_EVENT_MASK_NO_EVENT, (const char*)&e);
    }
    xcb_flush(c);
}

int main(void) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(c)) {
        fputs("xcb-tray-floor: cannot open the display\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    /* Steps to the screen that the display name chose; number 0 stays on the first. */
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;

    char selectionName[32];
    /* Each screen has a tray selection of its own: screen 0 gives _NET_SYSTEM_TRAY_S0. */
    snprintf(selectionName, sizeof selectionName, "_NET_SYSTEM_TRAY_S%d", screenNumber);
    const xcb_atom_t selection = Atom(c, selectionName);
    const xcb_atom_t manager = Atom(c, "MANAGER");
    const xcb_atom_t opcode = Atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t xembedInfo = Atom(c, "_XEMBED_INFO");

    /* A tray that starts later announces itself on the root window. */
    const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    /* Selected before TrayOwner asks for the current tray, so that one starting in between is
       still noticed. */
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &rootMask);

    xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t green = 0x00c000;
    xcb_create_gc(c, gc, screen->root, XCB_GC_FOREGROUND, &green);

    xcb_window_t icons[kIcons];
    /* WM_CLASS is two strings, each ended by a null; sizeof counts both nulls. */
    static const char wmClass[] = "kelvo-xcb-tray-floor\0kelvo-xcb-tray-floor";
    const uint32_t xembed[2] = {0, 1}; /* version 0, mapped */
    for (int i = 0; i < kIcons; ++i) {
        icons[i] = xcb_generate_id(c);
        /* The values must follow the order of the mask bits: background pixel first, then event
           mask. */
        const uint32_t values[2] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, icons[i], screen->root, 0, 0, kSize, kSize, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, icons[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        /* The windows are not mapped here. The mapped flag in this property asks the tray to do it
           once it has embedded them. */
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, icons[i], xembedInfo, xembedInfo, 32, 2, xembed);
    }
    xcb_window_t tray = TrayOwner(c, selection);
    if (tray != XCB_NONE) Dock(c, tray, opcode, icons);
    xcb_flush(c);

    struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        /* The tick: one wake-up a second and nothing to do in it. */
        if (poll(&fd, 1, 1000) < 0) continue;
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(c)) != NULL) {
            /* The top bit marks an event sent by another client, as the MANAGER message is: 161 &
               0x7f gives 33, XCB_CLIENT_MESSAGE. */
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_EXPOSE) {
                const xcb_expose_event_t* x = (const xcb_expose_event_t*)e;
                const xcb_rectangle_t all = {0, 0, kSize, kSize};
                /* Paints the whole icon however small the exposed part, so the event's own
                   rectangle is not needed. */
                xcb_poly_fill_rectangle(c, x->window, gc, 1, &all);
                xcb_flush(c);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const xcb_client_message_event_t* m = (const xcb_client_message_event_t*)e;
                /* Word 1 names the selection that was taken and word 2 its new owner.
                   Announcements for other selections are passed over; a match docks both icons
                   again, in the new tray. */
                if (m->type == manager && m->data.data32[1] == selection) {
                    tray = m->data.data32[2];
                    Dock(c, tray, opcode, icons);
                }
            }
            free(e);
        }
        if (xcb_connection_has_error(c)) return 1;
    }
}
