/* The least a StatusNotifierItem tray program can cost: two items, each on
 * a session-bus connection and name of its own, answering the properties a
 * host reads with a 16 x 16 picture, registered with the watcher, and a
 * one-second poll() timeout that does nothing. bench/footprint runs it
 * beside kelvo as the floor under any toolkit. */
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

enum { kIcons = 2, kSize = 16 };

/* One picture for both items: 16 * 16 pixels of four bytes, 1024 in all. main fills it before it
   opens a bus, and GetPixmap reads it from then on. */
static unsigned char argb[kSize * kSize * 4];

/* Answers with an array holding one (width, height, bytes) structure. Each step runs only if the
   one before it succeeded, so the first negative result is what sd-bus gets back. The containers
   close in the reverse order of opening. */
static int GetPixmap(sd_bus* bus, const char* path, const char* interface, const char* property,
                     sd_bus_message* reply, void* userdata, sd_bus_error* error) {
    (void)bus, (void)path, (void)interface, (void)property, (void)userdata, (void)error;
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    if (r >= 0) r = sd_bus_message_open_container(reply, 'r', "iiay");
    if (r >= 0) r = sd_bus_message_append(reply, "ii", kSize, kSize);
    if (r >= 0) r = sd_bus_message_append_array(reply, 'y', argb, sizeof argb);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

/* Serves four properties and tells them apart by name, since the table gives it no other hint. Id
   and Title both fall through to the last line. */
static int GetText(sd_bus* bus, const char* path, const char* interface, const char* property,
                   sd_bus_message* reply, void* userdata, sd_bus_error* error) {
    (void)bus, (void)path, (void)interface, (void)userdata, (void)error;
    if (strcmp(property, "Category") == 0) return sd_bus_message_append(reply, "s", "Hardware");
    if (strcmp(property, "Status") == 0) return sd_bus_message_append(reply, "s", "Active");
    return sd_bus_message_append(reply, "s", "kelvo-sni-tray-floor");
}

/* Sends an empty reply, so that a host which clicks an item gets its answer instead of waiting for
   a timeout. */
static int Ignore(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    (void)userdata, (void)error;
    return sd_bus_reply_method_return(m, NULL);
}

/* Shared by both connections. The type strings must match what the getters append: "s" for
   GetText, "a(iiay)" for GetPixmap. */
static const sd_bus_vtable kItem[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", GetText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", GetText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", GetText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", GetText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", GetPixmap, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", Ignore, 0),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", Ignore, 0),
    SD_BUS_METHOD("ContextMenu", "ii", "", Ignore, 0),
    SD_BUS_VTABLE_END,
};

int main(void) {
    /* Bytes 1 and 3 of each pixel stay zero from static storage, so a pixel reads ff 00 c0 00. */
    for (size_t i = 0; i < sizeof argb; i += 4) {
        argb[i] = 0xff;     /* alpha, network byte order */
        argb[i + 2] = 0xc0; /* green */
    }
    sd_bus* buses[kIcons] = {NULL, NULL};
    struct pollfd fds[kIcons];
    for (int i = 0; i < kIcons; ++i) {
        char name[96];
        snprintf(name, sizeof name, "org.kde.StatusNotifierItem-%d-%d", (int)getpid(), i + 1);
        /* The name and the object must be in place before the registration below, because a host
           may read the properties as soon as it hears of the item. */
        if (sd_bus_open_user(&buses[i]) < 0 || sd_bus_request_name(buses[i], name, 0) < 0 ||
            sd_bus_add_object_vtable(buses[i], NULL, "/StatusNotifierItem", "org.kde.StatusNotifierItem", kItem,
                                     NULL) < 0) {
            fputs("sni-tray-floor: no session bus\n", stderr);
            return 1;
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        /* A refusal is reported but does not end the program: the item stays on the bus and the
           loop still runs. */
        if (sd_bus_call_method(buses[i], "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                               "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem", &error, NULL, "s",
                               name) < 0)
            fprintf(stderr, "sni-tray-floor: not registered: %s\n", error.message ? error.message : "?");
        sd_bus_error_free(&error);
        fds[i].fd = sd_bus_get_fd(buses[i]);
        fds[i].events = POLLIN;
    }
    for (;;) {
        /* The tick: one wake-up a second and nothing to do in it. */
        poll(fds, kIcons, 1000);
        /* Both connections are processed after a timeout too, whatever poll() reported. */
        for (int i = 0; i < kIcons; ++i) {
            /* A positive result means that something was handled and more may be queued inside the
               connection, where poll() would not see it. */
            while (sd_bus_process(buses[i], NULL) > 0) {
            }
            if (!sd_bus_is_open(buses[i])) return 1;
        }
    }
}
