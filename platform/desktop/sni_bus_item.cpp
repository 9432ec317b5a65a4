/*
 * Publishes one tray icon and its menu on the user's bus, as a StatusNotifierItem object and a
 * dbusmenu object. Hosts read them through the two vtables, whose C callbacks receive the
 * SniBusItem as userdata and answer from its current fields; presses and menu events leave through
 * hooks_. The setters store a new value first and then send a signal, so that hosts come and read
 * again. Changes to the menu go through MenuChanged, which compares the children before and after
 * and raises revision_. Until Open has made the connection the setters just store.
 */
#include "platform/desktop/sni_bus_item.h"

#include <algorithm>
#include <cstring>

namespace kelvo {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Writes an array of (width, height, bytes). As in the other writers here, the first negative
// result skips the remaining steps and is returned, so a half-built message is reported as an
// error. An empty vector still gives a valid, empty array.
int AppendPixmaps(sd_bus_message* m, const std::vector<SniPixmap>& pixmaps) {
    int r = sd_bus_message_open_container(m, 'a', "(iiay)");
    for (const SniPixmap& p : pixmaps) {
        if (r >= 0) r = sd_bus_message_open_container(m, 'r', "iiay");
        if (r >= 0) r = sd_bus_message_append(m, "ii", p.width, p.height);
        if (r >= 0) r = sd_bus_message_append_array(m, 'y', p.argb.data(), p.argb.size());
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// An empty list asks for everything, which is how dbusmenu hosts request the full set of
// properties.
bool Wanted(const std::vector<std::string>& names, const std::string& name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

int AppendValue(sd_bus_message* m, const SniMenuValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return sd_bus_message_append(m, "v", "s", s->c_str());
    // D-Bus type "b" is read from the variable arguments as an int, hence the cast.
    if (const auto* b = std::get_if<bool>(&value)) return sd_bus_message_append(m, "v", "b", static_cast<int>(*b));
    return sd_bus_message_append(m, "v", "i", std::get<int>(value));
}

// Writes the properties as a dictionary, leaving out those not asked for: with names holding just
// "label", a node with "label" and "enabled" yields one entry.
int AppendProperties(sd_bus_message* m, const SniMenuProperties& props, const std::vector<std::string>& names) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    for (const auto& [name, value] : props) {
        if (r < 0) break;
        if (!Wanted(names, name)) continue;
        r = sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0) r = sd_bus_message_append(m, "s", name.c_str());
        if (r >= 0) r = AppendValue(m, value);
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// (ia{sv}av): a node and, to the depth asked for, its children.
int AppendNode(sd_bus_message* m, int id, const SniMenuProperties& props, const std::vector<SniMenuNode>* children,
               const std::vector<std::string>& names) {
    int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
    if (r >= 0) r = sd_bus_message_append(m, "i", id);
    if (r >= 0) r = AppendProperties(m, props, names);
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
    // With null children the array is still opened and closed, because the signature demands it
    // even when empty.
    if (children) {
        for (const SniMenuNode& child : *children) {
            if (r < 0) break;
            // A D-Bus signature cannot contain itself, so a child node travels inside a variant.
            r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
            // Children are written without children of their own: the menu is the root and one
            // level of items.
            if (r >= 0) r = AppendNode(m, child.id, child.properties, nullptr, names);
            if (r >= 0) r = sd_bus_message_close_container(m);
        }
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

int ReadStrings(sd_bus_message* m, std::vector<std::string>& out) {
    int r = sd_bus_message_enter_container(m, 'a', "s");
    if (r < 0) return r;
    const char* s = nullptr;
    // The read gives 1 for a string, 0 at the end of the array and a negative value on error. `s`
    // points into the message, so the text is copied.
    while ((r = sd_bus_message_read(m, "s", &s)) > 0)
        out.emplace_back(s);
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int ReadInts(sd_bus_message* m, std::vector<int>& out) {
    const void* data = nullptr;
    size_t size = 0;
    const int r = sd_bus_message_read_array(m, 'i', &data, &size);
    if (r < 0) return r;
    const auto* ints = static_cast<const std::int32_t*>(data);
    // `size` is in bytes: 12 bytes make 3 ints. The data belongs to the message and is copied, so
    // the result can outlive it.
    out.assign(ints, ints + size / sizeof(std::int32_t));
    return r;
}

// Searches this one level and returns a pointer into `nodes`, valid while that vector lives
// unchanged; null when the id is absent.
const SniMenuNode* FindNode(const std::vector<SniMenuNode>& nodes, int id) {
    for (const SniMenuNode& n : nodes)
        if (n.id == id) return &n;
    return nullptr;
}

}  // namespace

// The C entry points of the two objects.
struct SniBusItem::Callbacks {
    static SniBusItem& Self(void* userdata) { return *static_cast<SniBusItem*>(userdata); }

    // Shared by the three press methods, which differ just in `kind`. A negative return makes
    // sd-bus answer with an error; 1 says the message has been handled.
    static int Press(sd_bus_message* m, void* userdata, sd_bus_error*, SniPressKind kind) {
        int x = 0, y = 0;
        const int r = sd_bus_message_read(m, "ii", &x, &y);
        if (r < 0) return r;
        // Answered first: the host waits for the reply, which must not
        // wait for the menu.
        sd_bus_reply_method_return(m, "");
        SniBusItem& self = Self(userdata);
        if (self.hooks_.press) self.hooks_.press(kind, x, y);
        return 1;
    }
    static int Activate(sd_bus_message* m, void* u, sd_bus_error* e) { return Press(m, u, e, SniPressKind::Primary); }
    static int Secondary(sd_bus_message* m, void* u, sd_bus_error* e) {
        return Press(m, u, e, SniPressKind::Secondary);
    }
    static int Context(sd_bus_message* m, void* u, sd_bus_error* e) { return Press(m, u, e, SniPressKind::Context); }
    // Acknowledged so that the host gets a reply; the amount and direction are not read.
    static int Scroll(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

    static int String(sd_bus_message* reply, const char* value) { return sd_bus_message_append(reply, "s", value); }
    static int Property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                        sd_bus_error*) {
        SniBusItem& self = Self(userdata);
        // The first property read shows that a host has taken notice of the item. The hook runs
        // once in the object's life, and before the answer is built, so what it sets is already in
        // this reply.
        if (!self.read_) {
            self.read_ = true;
            if (self.hooks_.read) self.hooks_.read();
        }
        const std::string name = property;
        if (name == "Category") return String(reply, "Hardware");
        if (name == "Id") return String(reply, self.id_.c_str());
        if (name == "Title") return String(reply, self.title_.c_str());
        if (name == "Status") return String(reply, "Active");
        if (name == "WindowId") return sd_bus_message_append(reply, "i", 0);
        if (name == "IconPixmap") return AppendPixmaps(reply, self.pixmaps_);
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return AppendPixmaps(reply, {});
        if (name == "ItemIsMenu") return sd_bus_message_append(reply, "b", self.menuMode_ == SniMenuMode::Full);
        // Without a menu, hosts send presses instead.
        if (name == "Menu")
            return sd_bus_message_append(reply, "o",
                                         self.menuMode_ == SniMenuMode::None ? "/NO_DBUSMENU" : kSniMenuPath);
        // The structure is icon name, icon pixmaps, title and text. The tip goes in as the title
        // and the other three stay empty.
        if (name == "ToolTip") {
            int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
            if (r >= 0) r = sd_bus_message_append(reply, "s", "");
            if (r >= 0) r = AppendPixmaps(reply, {});
            if (r >= 0) r = sd_bus_message_append(reply, "ss", self.tip_.c_str(), "");
            if (r >= 0) r = sd_bus_message_close_container(reply);
            return r;
        }
        return String(reply, "");  // the names and paths we do not use
    }

    // The one source of the menu's items for the dbusmenu methods and for MenuChanged. Outside
    // Full mode the list is empty, so GetLayout still answers with a bare root instead of failing.
    static std::vector<SniMenuNode> Children(const SniBusItem& self) {
        if (self.menuMode_ != SniMenuMode::Full) return {};
        return SniMenuChildren(self.menuState_);
    }

    static int GetLayout(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        SniBusItem& self = Self(userdata);
        int parent = 0, depth = -1;
        std::vector<std::string> names;
        int r = sd_bus_message_read(m, "ii", &parent, &depth);
        // Arguments have to be read in the order of the signature "iias": parent, depth, then the
        // property names.
        if (r >= 0) r = ReadStrings(m, names);
        if (r < 0) return r;
        const std::vector<SniMenuNode> children = Children(self);
        sd_bus_message* reply = nullptr;
        r = sd_bus_message_new_method_return(m, &reply);
        // The revision goes out with the layout, so a host can tell whether a LayoutUpdated signal
        // is newer than what it holds.
        if (r >= 0) r = sd_bus_message_append(reply, "u", self.revision_);
        if (r >= 0) {
            if (parent == kSniMenuRoot) {
                // Depth 0 asks for the root alone. Since items have no children, depth 1 and depth
                // -1 (no limit) give the same result.
                r = AppendNode(reply, kSniMenuRoot, SniMenuRootProperties(), depth == 0 ? nullptr : &children, names);
            } else if (const SniMenuNode* node = FindNode(children, parent)) {
                r = AppendNode(reply, node->id, node->properties, nullptr, names);
            } else {
                // The reply already holds the revision, so it is thrown away and an error is sent
                // in its place.
                sd_bus_message_unref(reply);
                return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no menu item %d", parent);
            }
        }
        // With a null bus sd-bus uses the one the message was made for. It takes its own reference
        // when queueing, so ours is dropped next whether or not the send worked.
        if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return r < 0 ? r : 1;
    }

    static int GetGroupProperties(sd_bus_message* m, void* userdata, sd_bus_error*) {
        SniBusItem& self = Self(userdata);
        std::vector<int> ids;
        std::vector<std::string> names;
        int r = ReadInts(m, ids);
        if (r >= 0) r = ReadStrings(m, names);
        if (r < 0) return r;
        std::vector<SniMenuNode> nodes = Children(self);
        // The root is not among Children, so it is put in front here to be found by id like the
        // items.
        nodes.insert(nodes.begin(), SniMenuNode{kSniMenuRoot, SniMenuRootProperties()});
        sd_bus_message* reply = nullptr;
        r = sd_bus_message_new_method_return(m, &reply);
        if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
        for (const SniMenuNode& node : nodes) {
            if (r < 0) break;
            // An empty id list means all nodes. An id that matches no node is passed over without
            // an error: one known and one unknown id give one entry.
            if (!ids.empty() && std::find(ids.begin(), ids.end(), node.id) == ids.end()) continue;
            r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
            if (r >= 0) r = sd_bus_message_append(reply, "i", node.id);
            if (r >= 0) r = AppendProperties(reply, node.properties, names);
            if (r >= 0) r = sd_bus_message_close_container(reply);
        }
        if (r >= 0) r = sd_bus_message_close_container(reply);
        if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return r < 0 ? r : 1;
    }

    static int GetProperty(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        SniBusItem& self = Self(userdata);
        int id = 0;
        const char* name = nullptr;
        int r = sd_bus_message_read(m, "is", &id, &name);
        if (r < 0) return r;
        std::vector<SniMenuNode> nodes = Children(self);
        nodes.insert(nodes.begin(), SniMenuNode{kSniMenuRoot, SniMenuRootProperties()});
        if (const SniMenuNode* node = FindNode(nodes, id)) {
            for (const auto& [key, value] : node->properties) {
                if (key != name) continue;
                sd_bus_message* reply = nullptr;
                r = sd_bus_message_new_method_return(m, &reply);
                // The reply is the bare variant the signature "v" promises, without the name or
                // the id.
                if (r >= 0) r = AppendValue(reply, value);
                if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
                sd_bus_message_unref(reply);
                return r < 0 ? r : 1;
            }
        }
        // Reached both when the item does not exist and when it exists without this property.
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no property %s of menu item %d", name, id);
    }

    static void Clicked(SniBusItem& self, int id, const char* event) {
        // A host may still send events for a menu it fetched earlier; outside Full mode they are
        // ignored.
        if (self.menuMode_ != SniMenuMode::Full) return;
        if (std::strcmp(event, "clicked") == 0 && self.hooks_.menuClicked) self.hooks_.menuClicked(id);
        // Opened and closed count for the root alone and share one hook, which is not told which
        // of them happened. Other events, such as "hovered", fall through.
        if ((std::strcmp(event, "opened") == 0 || std::strcmp(event, "closed") == 0) && id == kSniMenuRoot &&
            self.hooks_.menuOpenedOrClosed)
            self.hooks_.menuOpenedOrClosed();
    }

    static int Event(sd_bus_message* m, void* userdata, sd_bus_error*) {
        int id = 0;
        const char* event = nullptr;
        int r = sd_bus_message_read(m, "is", &id, &event);
        if (r < 0) return r;
        // Copied, because `event` points into the message while the hook called below may do
        // anything.
        const std::string name = event;
        // Replied to before the hook runs, so that the host does not wait for the action behind
        // the click.
        r = sd_bus_reply_method_return(m, "");
        Clicked(Self(userdata), id, name.c_str());
        return r;
    }

    static int EventGroup(sd_bus_message* m, void* userdata, sd_bus_error*) {
        std::vector<std::pair<int, std::string>> events;
        int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
        while (r >= 0) {
            r = sd_bus_message_enter_container(m, 'r', "isvu");
            // 0 means that the array has no more entries. It leaves the loop with r at 0, so the
            // test after the loop sees real errors alone.
            if (r <= 0) break;
            int id = 0;
            const char* event = nullptr;
            r = sd_bus_message_read(m, "is", &id, &event);
            if (r >= 0) events.emplace_back(id, event);
            // The event's data and timestamp are not used, but a container can be left only once
            // it has been read to its end.
            if (r >= 0) r = sd_bus_message_skip(m, "vu");
            if (r >= 0) r = sd_bus_message_exit_container(m);
        }
        if (r < 0) return r;
        r = sd_bus_message_exit_container(m);
        if (r < 0) return r;
        // The 0 is the length of the returned array: no id is reported as unknown. The events were
        // gathered first so that this reply goes out before the hooks run, in the order received.
        r = sd_bus_reply_method_return(m, "ai", 0);
        for (const auto& [id, event] : events)
            Clicked(Self(userdata), id, event.c_str());
        return r;
    }

    // Whether the layout changed as the state followed.
    static bool Opening(SniBusItem& self) {
        // The hook may bring the state up to date through SetMenuState, which raises revision_ if
        // the menu differs: 4 before and 5 after gives true, and the host then fetches the menu
        // again before showing it.
        const std::uint32_t before = self.revision_;
        if (self.menuMode_ == SniMenuMode::Full && self.hooks_.aboutToShow) self.hooks_.aboutToShow();
        return self.revision_ != before;
    }

    static int AboutToShow(sd_bus_message* m, void* userdata, sd_bus_error*) {
        int id = 0;
        const int r = sd_bus_message_read(m, "i", &id);
        if (r < 0) return r;
        // The id does not matter to the answer, as the state is brought up to date for the menu as
        // a whole.
        return sd_bus_reply_method_return(m, "b", static_cast<int>(Opening(Self(userdata))));
    }

    static int AboutToShowGroup(sd_bus_message* m, void* userdata, sd_bus_error*) {
        std::vector<int> ids;
        const int r = ReadInts(m, ids);
        if (r < 0) return r;
        // Two arrays, each given as a length and its elements: one id needing an update (the
        // root), then no unknown ids.
        if (Opening(Self(userdata))) return sd_bus_reply_method_return(m, "aiai", 1, kSniMenuRoot, 0);
        return sd_bus_reply_method_return(m, "aiai", 0, 0);
    }

    static int MenuProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                            sd_bus_error*) {
        const std::string name = property;
        if (name == "Version") return sd_bus_message_append(reply, "u", 3u);
        if (name == "TextDirection") return String(reply, "ltr");
        if (name == "Status") return String(reply, "normal");
        // The 0 is the array's length, so the list of paths is empty.
        return sd_bus_message_append(reply, "as", 0);  // IconThemePath
    }

    // The root lists no objects: a host that looks for items on the bus by
    // itself (the AppIndicator extension does, when its watcher starts)
    // would add them in an order of its own, before they register in
    // reading order.
    static int Root(sd_bus_message* m, void*, sd_bus_error*) {
        // Returning 0 says the message was not handled here and lets sd-bus go on to its other
        // handlers.
        if (!sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Introspectable", "Introspect")) return 0;
        return sd_bus_reply_method_return(
            m, "s",
            "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection "
            "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
            "<node/>\n");
    }

    static int Named(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        SniBusItem& self = Self(userdata);
        self.named_ = !sd_bus_message_is_method_error(reply, nullptr);
        self.refused_ = !self.named_;
        if (self.hooks_.named) self.hooks_.named(self.named_);
        return 1;
    }
};

namespace {

using C = SniBusItem::Callbacks;

// The signatures must agree with what the callbacks write and read, since sd-bus checks messages
// against them. Offset 0 hands userdata to the callback unchanged, which Self relies on. A
// property added here without a branch in C::Property is answered with an empty string, which fits
// type "s" only.
const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("Id", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("Title", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("Status", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("WindowId", "i", C::Property, 0, 0),
    SD_BUS_PROPERTY("IconThemePath", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("IconName", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", C::Property, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", C::Property, 0, 0),
    SD_BUS_PROPERTY("AttentionIconName", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", C::Property, 0, 0),
    SD_BUS_PROPERTY("AttentionMovieName", "s", C::Property, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", C::Property, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", C::Property, 0, 0),
    SD_BUS_PROPERTY("Menu", "o", C::Property, 0, 0),
    SD_BUS_METHOD("Activate", "ii", "", C::Activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", C::Secondary, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", C::Context, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", C::Scroll, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

// The same rules hold for the menu object: a reply signature changed here needs the matching
// change in the container calls of its callback, for example "u(ia{sv}av)" in GetLayout and
// AppendNode.
const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", C::MenuProperty, 0, 0),
    SD_BUS_PROPERTY("TextDirection", "s", C::MenuProperty, 0, 0),
    SD_BUS_PROPERTY("Status", "s", C::MenuProperty, 0, 0),
    SD_BUS_PROPERTY("IconThemePath", "as", C::MenuProperty, 0, 0),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", C::GetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", C::GetGroupProperties, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", C::GetProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", C::Event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", C::EventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", C::AboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", C::AboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Just stores its arguments; nothing reaches the bus until Open.
SniBusItem::SniBusItem(EventLoop& loop, std::string busName, std::string id, std::string title, Hooks hooks)
    : loop_(loop),
      busName_(std::move(busName)),
      id_(std::move(id)),
      title_(std::move(title)),
      hooks_(std::move(hooks)) {}

SniBusItem::~SniBusItem() {
    // The slots hold references to the bus and lead back to this object, so they go before the
    // connection. Unreferencing a null slot does nothing, so this also holds when Open failed
    // early or was not called.
    sd_bus_slot_unref(itemSlot_);
    sd_bus_slot_unref(menuSlot_);
    sd_bus_slot_unref(rootSlot_);
    // Closing the connection takes the name, and the item, off the bus.
    bus_.reset();
}

// False when there is no user bus or when a registration could not be made. In the second case
// bus_ and the slots made so far remain until the destructor.
bool SniBusItem::Open() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    bus_ = std::make_unique<BusOnLoop>(loop_, bus, [this] {
        named_ = false;
        refused_ = true;
        if (hooks_.dead) hooks_.dead();
    });
    // BusOnLoop took a reference of its own, so the one from opening is given back here.
    sd_bus_unref(bus);
    // The objects are registered before the name is requested, so a host that reacts to the name
    // finds them in place.
    int r = sd_bus_add_object_vtable(bus_->Bus(), &itemSlot_, kSniItemPath, kItemInterface, kItemVtable, this);
    if (r >= 0) r = sd_bus_add_object_vtable(bus_->Bus(), &menuSlot_, kSniMenuPath, kMenuInterface, kMenuVtable, this);
    if (r >= 0) r = sd_bus_add_object(bus_->Bus(), &rootSlot_, "/", C::Root, this);
    if (r >= 0) r = sd_bus_request_name_async(bus_->Bus(), nullptr, busName_.c_str(), 0, C::Named, this);
    // The name request was queued outside the bus's dispatch, so the loop has to be told to wait
    // for writing.
    bus_->Refresh();
    return r >= 0;
}

void SniBusItem::Emit(const char* member) {
    // Without a live connection the signal is dropped, but the caller has already stored the
    // value, and Property gives it to whoever reads later.
    if (!bus_ || bus_->Dead()) return;
    // The signal carries no value: it tells hosts to read the property again, so the field must be
    // set before Emit is called.
    sd_bus_emit_signal(bus_->Bus(), kSniItemPath, kItemInterface, member, "");
    bus_->Refresh();
}

void SniBusItem::SetPixmaps(std::vector<SniPixmap> pixmaps) {
    // An equal picture sends nothing, which spares hosts from fetching the same pixels again.
    if (pixmaps == pixmaps_) return;
    pixmaps_ = std::move(pixmaps);
    Emit("NewIcon");
}

void SniBusItem::SetToolTip(const std::string& tip) {
    if (tip == tip_) return;
    tip_ = tip;
    Emit("NewToolTip");
}

void SniBusItem::SetMenuMode(SniMenuMode mode) {
    if (mode == menuMode_) return;
    // Taken before menuMode_ changes, because Children reads it; afterwards the old list could no
    // longer be built.
    const std::vector<SniMenuNode> before = Callbacks::Children(*this);
    menuMode_ = mode;
    MenuChanged(before);
}

void SniBusItem::SetMenuState(const SniMenuState& state) {
    if (state.start == menuState_.start && state.end == menuState_.end && state.tipLine == menuState_.tipLine) return;
    const std::vector<SniMenuNode> before = Callbacks::Children(*this);
    menuState_ = state;
    MenuChanged(before);
}

// Callers pass the old children and must already have stored the new state. A change in the
// number, ids or order of items is announced as a new layout; the same ids with other properties
// are announced item by item; no difference sends nothing.
void SniBusItem::MenuChanged(const std::vector<SniMenuNode>& before) {
    const std::vector<SniMenuNode> after = Callbacks::Children(*this);
    bool sameItems = before.size() == after.size();
    // Compared position by position, so ids 1, 2, 3 becoming 1, 3, 2 count as a new layout too.
    // Once this is false the property loop below does not run, which keeps before[i] in range.
    for (std::size_t i = 0; sameItems && i < after.size(); ++i)
        sameItems = before[i].id == after[i].id;
    bool changed = !sameItems;
    for (std::size_t i = 0; sameItems && i < after.size(); ++i)
        changed = changed || before[i].properties != after[i].properties;
    if (!changed) return;
    // Raised even without a connection, so that Opening and a later GetLayout see the change.
    ++revision_;
    if (!bus_ || bus_->Dead()) return;
    sd_bus* bus = bus_->Bus();
    if (!sameItems) {
        // Naming the root as parent makes the host fetch the whole menu again, so no property
        // signal is needed after it.
        sd_bus_emit_signal(bus, kSniMenuPath, kMenuInterface, "LayoutUpdated", "ui", revision_, kSniMenuRoot);
        bus_->Refresh();
        return;
    }
    // The same items: only what changed in them.
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_signal(bus, &m, kSniMenuPath, kMenuInterface, "ItemsPropertiesUpdated");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(ia{sv})");
    for (std::size_t i = 0; r >= 0 && i < after.size(); ++i) {
        if (before[i].properties == after[i].properties) continue;
        r = sd_bus_message_open_container(m, 'r', "ia{sv}");
        if (r >= 0) r = sd_bus_message_append(m, "i", after[i].id);
        // The empty name list sends the item's full set of current properties, not just those that
        // differ.
        if (r >= 0) r = AppendProperties(m, after[i].properties, {});
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    // The second array names properties that have disappeared. The first one cannot express that,
    // and a host would otherwise keep the old value. It is opened even if it ends up empty, as the
    // signature requires it.
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(ias)");
    for (std::size_t i = 0; r >= 0 && i < after.size(); ++i) {
        std::vector<std::string> gone;
        // If an item had "label" and "enabled" before and has just "label" now, `gone` holds
        // "enabled". Values that merely changed were covered by the first array.
        for (const auto& [name, value] : before[i].properties) {
            const bool kept = std::any_of(after[i].properties.begin(), after[i].properties.end(),
                                          [&](const auto& p) { return p.first == name; });
            if (!kept) gone.push_back(name);
        }
        if (gone.empty()) continue;
        r = sd_bus_message_open_container(m, 'r', "ias");
        if (r >= 0) r = sd_bus_message_append(m, "i", after[i].id);
        if (r >= 0) r = sd_bus_message_open_container(m, 'a', "s");
        for (const std::string& name : gone)
            if (r >= 0) r = sd_bus_message_append(m, "s", name.c_str());
        if (r >= 0) r = sd_bus_message_close_container(m);
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    // Sent only if the whole message was built; after a failure it is dropped, while revision_
    // stays raised.
    if (r >= 0) sd_bus_send(bus, m, nullptr);
    sd_bus_message_unref(m);
    bus_->Refresh();
}

}  // namespace kelvo
