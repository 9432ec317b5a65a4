// The StatusNotifierItem tray's own parts: the pixmaps offered, the menu
// a host draws, the host table, and what the items say over a real
// dbus-daemon (a private one per test run), read back by a client.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/sd_bus_loop.h"
#include "platform/desktop/sni_bus_item.h"
#include "platform/desktop/sni_host_traits.h"
#include "platform/desktop/sni_menu_layout.h"
#include "platform/desktop/sni_pixmaps.h"
#include "platform/linux/event_loop.h"

namespace kelvo {
namespace {

// A 16 x 16 picture whose every pixel tells where it came from.
SniPicture Art() {
    SniPicture art{16, 16, {}};
    // Rows are filled from the top, each from left to right, so the pixel at (x, y) is art.argb[y
    // * 16 + x]. Red holds x, green holds y and blue their exclusive or: (3, 5) gives 0xff030506.
    // Alpha is full everywhere, so no art pixel can be mistaken for the clear margin, which is 0.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            art.argb.push_back(0xff000000u | static_cast<std::uint32_t>(x << 16 | y << 8 | (x ^ y)));
    return art;
}

// Joins the four bytes of a pixel, alpha first, into one 0xAARRGGBB number that can be compared
// with the words of a SniPicture. The point must lie inside the pixmap, as nothing checks it here.
// In a pixmap 22 wide, (3, 5) starts at byte (5 * 22 + 3) * 4 = 452.
std::uint32_t PixelAt(const SniPixmap& p, int x, int y) {
    const std::uint8_t* b = &p.argb[(static_cast<std::size_t>(y) * p.width + x) * 4];
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

TEST(SniPixmaps, EachSquareHoldsTheArtAtAWholeMultipleCentred) {
    const SniPicture art = Art();
    struct Case {
        int size;
        int scale;
        int offset;
    };
    // The scale is the size divided by 16, rounded down, and the offset is half of what is left
    // over. For 44 that is 2 and (44 - 32) / 2 = 6; for 22 it is 1 and (22 - 16) / 2 = 3.
    const Case cases[] = {{16, 1, 0}, {22, 1, 3}, {24, 1, 4}, {32, 2, 0}, {44, 2, 6}, {48, 3, 0}, {64, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const int sizes[] = {c.size};
        const auto maps = SniPixmapsOf(art, sizes);
        // An assertion that ends the test, because maps[0] is read next.
        ASSERT_EQ(maps.size(), 1u);
        const SniPixmap& p = maps[0];
        ASSERT_EQ(p.width, c.size);
        ASSERT_EQ(p.height, c.size);
        ASSERT_EQ(p.argb.size(), static_cast<std::size_t>(c.size * c.size * 4));
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                // Position within the enlarged art, negative in the left and top margins. The
                // range has to be tested before the division: -1 / 2 is 0 in C++, so a margin
                // pixel would otherwise be compared with the art's first column. At size 44 the
                // point (9, 6) gives ax 3 and ay 0, which is art column 1, row 0.
                const int ax = (x - c.offset), ay = (y - c.offset);
                const bool inside = ax >= 0 && ay >= 0 && ax < 16 * c.scale && ay < 16 * c.scale;
                const std::uint32_t want = inside ? art.argb[(ay / c.scale) * 16 + ax / c.scale] : 0u;
                ASSERT_EQ(PixelAt(p, x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(SniPixmaps, SmallestFirstAndNothingForNoPicture) {
    // Out of order and with 16 twice, so the three maps expected below show both the sorting and
    // the dropping of the repeat.
    const int sizes[] = {64, 16, 32, 16};
    const auto maps = SniPixmapsOf(Art(), sizes);
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_EQ(maps[0].width, 16);
    EXPECT_EQ(maps[1].width, 32);
    EXPECT_EQ(maps[2].width, 64);
    EXPECT_TRUE(SniPixmapsOf(SniPicture{}, sizes).empty());
    // Pixels that do not fill the stated size are no picture.
    EXPECT_TRUE(SniPixmapsOf(SniPicture{16, 16, {1, 2, 3}}, sizes).empty());
}

TEST(SniPixmaps, WholeMultiplesUpToTheLargest) {
    const SniPicture art = Art();
    // The multiples of 16 that do not exceed the limit. With 22 the next one, 32, is already too
    // large. With 8 even the art itself is too large, yet its own size is still given, so a real
    // picture does not end up with an empty list.
    EXPECT_EQ(SniWholeMultiples(art, 64), (std::vector<int>{16, 32, 48, 64}));
    EXPECT_EQ(SniWholeMultiples(art, 22), (std::vector<int>{16}));
    EXPECT_EQ(SniWholeMultiples(art, 8), (std::vector<int>{16}));
    EXPECT_TRUE(SniWholeMultiples(SniPicture{}, 64).empty());
}

// Gives the text of the first "label" property, or an empty string when the node has none. A label
// stored as another type makes std::get throw, which fails the test.
std::string LabelOf(const SniMenuNode& node) {
    for (const auto& [name, value] : node.properties)
        if (name == "label") return std::get<std::string>(value);
    return {};
}

// Tells whether the property is there at all, whatever its value. The check mark test needs this,
// since an unmarked entry must leave out the toggle properties and not merely set them to 0.
bool Has(const SniMenuNode& node, const std::string& name) {
    for (const auto& [key, value] : node.properties)
        if (key == name) return true;
    return false;
}

TEST(SniMenuLayout, TheMenuEntriesInOrderWithTheOneCheckMark) {
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging);
        const auto nodes = SniMenuChildren({logging, !logging, {}});
        ASSERT_EQ(nodes.size(), kMenuEntries.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(LabelOf(nodes[i]), kMenuEntries[i].caption);
            EXPECT_EQ(SniMenuItemOf(nodes[i].id), kMenuEntries[i].item);
            // The two flags are passed as opposites, so exactly one entry is marked: mnuStart
            // while logging, mnuEnd otherwise.
            const bool checked = (kMenuEntries[i].item == MenuItem::mnuStart && logging) ||
                                 (kMenuEntries[i].item == MenuItem::mnuEnd && !logging);
            EXPECT_EQ(Has(nodes[i], "toggle-state"), checked) << kMenuEntries[i].name;
            EXPECT_EQ(Has(nodes[i], "toggle-type"), checked) << kMenuEntries[i].name;
        }
    }
}

TEST(SniMenuLayout, ATipLineLeadsTheMenuAndCannotBeChosen) {
    const auto nodes = SniMenuChildren({false, true, "残り 1:45 (85%) a_b"});
    // A tip puts two nodes ahead of the entries, and neither maps to a menu item. Entry i is
    // therefore found at nodes[i + 2] further down.
    ASSERT_EQ(nodes.size(), kMenuEntries.size() + 2);
    // In a dbusmenu label a single underscore marks the access key and a doubled one is shown as a
    // plain underscore, so "a_b" has to be sent as "a__b".
    EXPECT_EQ(LabelOf(nodes[0]), "残り 1:45 (85%) a__b");  // no mnemonic
    EXPECT_FALSE(SniMenuItemOf(nodes[0].id));
    EXPECT_FALSE(SniMenuItemOf(nodes[1].id));
    EXPECT_FALSE(SniMenuItemOf(kSniMenuRoot));
    // The items keep their ids with the line or without it.
    for (std::size_t i = 0; i < kMenuEntries.size(); ++i)
        EXPECT_EQ(nodes[i + 2].id, SniMenuChildren({false, true, {}})[i].id);
}

// What /proc/<pid>/comm says for each host's watcher owner.
TEST(SniHostTraits, ByProgram) {
    using enum ActivatePoint;
    struct Case {
        const char* program;
        bool newestFirst, scalesDown, xfconf, needsMenu, noTips;
        int slot;
        bool byPath;
        ActivatePoint point;
    };
    // A program that matches no row of the table gets false for each flag, slot 0 and the point
    // Screen. The near misses at the end pin down the matching: the panel name needs a number
    // between its dashes, and a known name made longer or cut shorter does not count.
    const Case cases[] = {
        {"panel-7-systray", true, true, true, false, false, 0, false, Screen},
        {"panel-12-systray", true, true, true, false, false, 0, false, Screen},
        {"xfce4-panel", true, true, true, false, false, 0, false, Screen},
        {"lxqt-panel", false, true, false, false, false, 0, false, Screen},
        {"waybar", false, true, false, false, false, 0, false, SurfaceLocal},
        {"gnome-shell", true, false, false, true, true, 0, true, Screen},
        {"kded5", false, false, false, false, false, 22, false, Screen},
        {"plasmashell", false, false, false, false, false, 22, false, Screen},
        {"mate-panel", false, false, false, false, false, 0, false, IconRelative},
        // comm keeps the first 15 bytes of notification-area-applet.
        {"notification-ar", false, false, false, false, false, 0, false, IconRelative},
        // Unknown, or no owner to be read: what the protocol says.
        {"panel-x-systray", false, false, false, false, false, 0, false, Screen},
        {"panel--systray", false, false, false, false, false, 0, false, Screen},
        {"panel-systray", false, false, false, false, false, 0, false, Screen},
        {"plasmashell-x", false, false, false, false, false, 0, false, Screen},
        {"notification", false, false, false, false, false, 0, false, Screen},
        {"", false, false, false, false, false, 0, false, Screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const SniHostTraits& t = SniHostTraitsOf(c.program);
        EXPECT_EQ(t.newestFirst, c.newestFirst);
        EXPECT_EQ(t.scalesLargestDown, c.scalesDown);
        EXPECT_EQ(t.xfconfIconSize, c.xfconf);
        EXPECT_EQ(t.needsMenu, c.needsMenu);
        EXPECT_EQ(t.showsNoTips, c.noTips);
        EXPECT_EQ(t.slot, c.slot);
        EXPECT_EQ(t.registerByPath, c.byPath);
        EXPECT_EQ(t.activatePoint, c.point);
    }
}

TEST(SniHostTable, EachNameIsItsOwnAndTheTraitsAgree) {
    std::set<std::string> names;
    for (const SniHostEntry& entry : SniHostTable()) {
        SCOPED_TRACE(std::string(entry.program));
        // insert() reports false in .second when the name is already in the set, so a program
        // listed twice fails here.
        EXPECT_TRUE(names.insert(std::string(entry.program)).second);
        // A host that scales its largest pixmap down draws pixmaps at their
        // size when they fit; one that draws everything at one size has no
        // use for smaller offers.
        EXPECT_FALSE(entry.traits.scalesLargestDown && entry.traits.slot > 0);
        // A slot of 0 means that the table fixes no size for the host. Any other slot must hold
        // the 16 pixel art at its own size.
        EXPECT_TRUE(entry.traits.slot == 0 || entry.traits.slot >= 16);
        // A name finds its own entry first: no earlier pattern shadows it.
        if (entry.program.find('#') == std::string_view::npos) {
            // Addresses are compared and not values, because different rows may hold equal traits,
            // as kded5 and plasmashell do, and only the address tells which row was found. Names
            // with '#' are patterns, not program names, so they are left out.
            EXPECT_EQ(&SniHostTraitsOf(entry.program), &entry.traits);
        }
    }
}

TEST(SniPixmapSizes, WhatEachHostIsOffered) {
    struct Case {
        const char* what;
        const char* host;
        int slotRead;
        std::vector<int> sizes;
    };
    // A host that scales its largest pixmap down gets whole multiples of the art up to the slot
    // that was read: 48 gives 16, 32 and 48. When the slot is unknown or smaller than the art, it
    // gets 16 alone. A host with a slot in the table gets one to four times that slot, even though
    // 0 was read. For other hosts the slot read is ignored and the list goes up to 64.
    const Case cases[] = {
        {"any host", "", 0, {16, 32, 48, 64}},
        {"an unknown host, whatever its slot", "somepanel", 22, {16, 32, 48, 64}},
        {"xfce4-panel at 22", "panel-6-systray", 22, {16}},
        {"xfce4-panel at 48", "panel-6-systray", 48, {16, 32, 48}},
        {"xfce4-panel, its size not read", "xfce4-panel", 0, {16}},
        {"xfce4-panel at less than the art", "panel-6-systray", 12, {16}},
        {"lxqt-panel, slot unknown", "lxqt-panel", 0, {16}},
        {"waybar", "waybar", 0, {16}},
        {"Plasma: squares of its size and its multiples", "kded5", 0, {22, 44, 66, 88}},
    };
    const SniPicture art = Art();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> sizes = SniPixmapSizes(SniHostTraitsOf(c.host), c.slotRead, art);
        EXPECT_EQ(sizes, c.sizes);
        // Each is a square with room for the art whole (how the art sits
        // in it is SniPixmaps' to test).
        for (const SniPixmap& p : SniPixmapsOf(art, sizes)) {
            EXPECT_GE(p.width, 16);
            EXPECT_EQ(p.width, p.height);
        }
    }
}

// A private session bus for the test run.
class PrivateBus : public ::testing::Test {
protected:
    // Starts one dbus-daemon for all tests of this fixture. The daemon prints its address on
    // standard output, which is the pipe, and the address then goes into the environment, where
    // sd_bus_open_user looks for it.
    static void SetUpTestSuite() {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        // Should fork fail, -1 is kept here. The parent then finds the pipe at its end, the
        // address stays empty and the assertion below reports it.
        daemon_ = ::fork();
        if (daemon_ == 0) {
            ::dup2(out[1], 1);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // Read one byte at a time up to the newline. The parent has closed its own writing end
        // above; otherwise a daemon that could not be started would leave this loop waiting for
        // ever instead of reaching the end of the pipe.
        std::string address;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        ::close(out[0]);
        ASSERT_FALSE(address.empty()) << "no dbus-daemon";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The test for a positive number matters: kill(-1) would signal every process the user may
        // signal, and kill(0) the test's own process group. Waiting afterwards reaps the child.
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            ::waitpid(daemon_, nullptr, 0);
        }
    }

    // A client of our own on the loop, to ask the item what it says.
    void SetUp() override {
        sd_bus* bus = nullptr;
        ASSERT_GE(sd_bus_open_user(&bus), 0);
        client_ = std::make_unique<BusOnLoop>(loop_, bus, [] {});
        // Gives up only the local reference. The client goes on using the connection, so BusOnLoop
        // has to hold a reference of its own.
        sd_bus_unref(bus);
    }

    // Calls and waits, serving the loop meanwhile; the reply is kept for
    // reading until the next call.
    sd_bus_message* Call(const std::string& dest, const char* path, const char* iface, const char* member,
                         const std::function<void(sd_bus_message*)>& args = {}) {
        // Strings and arrays read from a reply point into that message, so this ends the life of
        // whatever was read from the previous one. Copy what is needed, as ReadString does, before
        // calling again.
        sd_bus_message_unref(reply_);
        reply_ = nullptr;
        bool done = false;
        sd_bus_message* call = nullptr;
        EXPECT_GE(sd_bus_message_new_method_call(client_->Bus(), &call, dest.c_str(), path, iface, member), 0);
        if (args) args(call);
        CallAsync(*client_, call, 5'000'000, [&](sd_bus_message* reply, const sd_bus_error* error) {
            EXPECT_EQ(error, nullptr) << (error ? error->message : "");
            // The message is only lent to the callback, so a reference is taken to keep it in
            // reply_ after the callback returns.
            reply_ = sd_bus_message_ref(reply);
            done = true;
        });
        sd_bus_message_unref(call);
        // The item under test answers from this same loop and thread. A blocking sd-bus call would
        // keep the item from ever replying, so the call is sent without waiting and the loop is
        // run until the answer is in. This also keeps the captured locals alive for as long as the
        // callback needs them.
        loop_.RunUntil([&] { return done; });
        return reply_;
    }
    sd_bus_message* Get(const std::string& dest, const char* path, const char* iface, const char* property) {
        // Properties.Get wraps its answer in a variant, which is why readers of the reply begin
        // with "v" or enter a 'v' container.
        return Call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                    [&](sd_bus_message* m) { sd_bus_message_append(m, "ss", iface, property); });
    }
    void TearDown() override {
        sd_bus_message_unref(reply_);
        client_.reset();
    }

    static pid_t daemon_;
    // Declared before client_, which is attached to it: members are destroyed in reverse order, so
    // the loop outlives the client even where TearDown has not reset it.
    EventLoop loop_;
    std::unique_ptr<BusOnLoop> client_;
    sd_bus_message* reply_ = nullptr;
};
pid_t PrivateBus::daemon_ = 0;

std::string ReadString(sd_bus_message* m) {
    const char* s = nullptr;
    EXPECT_GT(sd_bus_message_read(m, "v", "s", &s), 0);
    // Returns a copy, since the text belongs to the reply. When the value is not a string the
    // check above fails and s stays null, which must not reach the std::string constructor.
    return s ? s : "";
}

TEST_F(PrivateBus, TheItemSaysWhatItShows) {
    bool named = false;
    SniBusItem::Hooks hooks;
    hooks.named = [&](bool ok) { named = ok; };
    SniBusItem item(loop_, "org.kde.StatusNotifierItem-1-2", "kelvo-time", "Kelvo 残り時間", hooks);
    ASSERT_TRUE(item.Open());
    // Open() only starts things off. The client waits for the hook to confirm the name before it
    // asks for anything.
    loop_.RunUntil([&] { return named; });
    const int sizes[] = {16, 32};
    item.SetPixmaps(SniPixmapsOf(Art(), sizes));
    item.SetToolTip("残り 1:45");
    const std::string name = item.BusName();
    const char* iface = "org.kde.StatusNotifierItem";

    EXPECT_EQ(ReadString(Get(name, kSniItemPath, iface, "Id")), "kelvo-time");
    EXPECT_EQ(ReadString(Get(name, kSniItemPath, iface, "Title")), "Kelvo 残り時間");
    EXPECT_EQ(ReadString(Get(name, kSniItemPath, iface, "Category")), "Hardware");
    EXPECT_EQ(ReadString(Get(name, kSniItemPath, iface, "Status")), "Active");
    {
        sd_bus_message* m = Get(name, kSniItemPath, iface, "Menu");
        const char* path = nullptr;
        EXPECT_GT(sd_bus_message_read(m, "v", "o", &path), 0);
        // No menu mode was set on this item, so it gives a placeholder path. The next test sets
        // SniMenuMode::Full and reads kSniMenuPath from the same property.
        EXPECT_STREQ(path, "/NO_DBUSMENU");
    }
    {
        sd_bus_message* m = Get(name, kSniItemPath, iface, "IconPixmap");
        ASSERT_GT(sd_bus_message_enter_container(m, 'v', "a(iiay)"), 0);
        ASSERT_GT(sd_bus_message_enter_container(m, 'a', "(iiay)"), 0);
        // The pixmaps must come in the order of sizes. Each struct has to be left again at the end
        // of the round, or the next one cannot be entered.
        for (int want : sizes) {
            ASSERT_GT(sd_bus_message_enter_container(m, 'r', "iiay"), 0);
            int w = 0, h = 0;
            const void* data = nullptr;
            size_t size = 0;
            ASSERT_GT(sd_bus_message_read(m, "ii", &w, &h), 0);
            ASSERT_GE(sd_bus_message_read_array(m, 'y', &data, &size), 0);
            EXPECT_EQ(w, want);
            EXPECT_EQ(h, want);
            ASSERT_EQ(size, static_cast<size_t>(want * want * 4));
            // Network byte order: alpha first.
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // The art's first pixel is 0xff000000. Sizes 16 and 32 leave no margin, so it is also
            // the first pixel of both pixmaps. Words copied as they lie in little-endian memory
            // would put the 0xff in bytes[3] instead of bytes[0].
            const std::uint32_t first = Art().argb[0];
            EXPECT_EQ(bytes[0], first >> 24);
            EXPECT_EQ(bytes[1], (first >> 16) & 0xff);
            EXPECT_EQ(bytes[3], first & 0xff);
            sd_bus_message_exit_container(m);
        }
    }
    {
        sd_bus_message* m = Get(name, kSniItemPath, iface, "ToolTip");
        ASSERT_GT(sd_bus_message_enter_container(m, 'v', "(sa(iiay)ss)"), 0);
        ASSERT_GT(sd_bus_message_enter_container(m, 'r', "sa(iiay)ss"), 0);
        const char *icon = nullptr, *title = nullptr, *text = nullptr;
        ASSERT_GT(sd_bus_message_read(m, "s", &icon), 0);
        // The reader moves strictly forward, so the pixmaps must be skipped to get at the title.
        // The whole tip is expected in the title, with the text left empty.
        ASSERT_GT(sd_bus_message_skip(m, "a(iiay)"), 0);
        ASSERT_GT(sd_bus_message_read(m, "ss", &title, &text), 0);
        EXPECT_STREQ(title, "残り 1:45");
        EXPECT_STREQ(text, "");
    }
}

TEST_F(PrivateBus, TheMenuFollowsTheStateAsItOpensAndHandsOnAChoice) {
    bool named = false, logging = false;
    std::vector<int> clicked;
    // The hook needs the item and the item's constructor needs the hooks, so the hook goes through
    // this pointer. It is set before Open(), hence before a host can ask for the menu.
    SniBusItem* itemPtr = nullptr;
    SniBusItem::Hooks hooks;
    hooks.named = [&](bool ok) { named = ok; };
    hooks.menuClicked = [&](int id) { clicked.push_back(id); };
    int openedOrClosed = 0;
    hooks.menuOpenedOrClosed = [&] { ++openedOrClosed; };
    hooks.aboutToShow = [&] { itemPtr->SetMenuState({logging, !logging, {}}); };
    SniBusItem item(loop_, "org.kde.StatusNotifierItem-1-3", "kelvo-time", "", hooks);
    itemPtr = &item;
    ASSERT_TRUE(item.Open());
    loop_.RunUntil([&] { return named; });
    item.SetMenuMode(SniMenuMode::Full);
    const std::string name = item.BusName();
    const char* iface = "com.canonical.dbusmenu";
    {
        sd_bus_message* m = Get(name, kSniItemPath, "org.kde.StatusNotifierItem", "Menu");
        const char* path = nullptr;
        EXPECT_GT(sd_bus_message_read(m, "v", "o", &path), 0);
        EXPECT_STREQ(path, kSniMenuPath);
    }
    // Changed without telling the item. It learns of this only when AboutToShow runs the hook,
    // which passes on the new state.
    logging = true;
    {
        sd_bus_message* m =
            Call(name, kSniMenuPath, iface, "AboutToShow", [](sd_bus_message* c) { sd_bus_message_append(c, "i", 0); });
        // sd-bus stores a D-Bus boolean in an int; a bool here would be written past its end.
        int update = 0;
        EXPECT_GT(sd_bus_message_read(m, "b", &update), 0);
        EXPECT_TRUE(update);  // the check mark moved
    }
    // The layout, read as a host reads it: labels and the check mark.
    sd_bus_message* m = Call(name, kSniMenuPath, iface, "GetLayout",
                             [](sd_bus_message* c) { sd_bus_message_append(c, "iias", 0, -1, 0); });
    // The request was for the root, 0, at any depth, -1, with an empty list of names, which stands
    // for all properties. The reply holds a revision and then one node: its id, its properties and
    // its children, each child wrapped in a variant.
    std::uint32_t revision = 0;
    ASSERT_GT(sd_bus_message_read(m, "u", &revision), 0);
    ASSERT_GT(sd_bus_message_enter_container(m, 'r', "ia{sv}av"), 0);
    int rootId = -1;
    ASSERT_GT(sd_bus_message_read(m, "i", &rootId), 0);
    EXPECT_EQ(rootId, 0);
    ASSERT_GT(sd_bus_message_skip(m, "a{sv}"), 0);
    ASSERT_GT(sd_bus_message_enter_container(m, 'a', "v"), 0);
    std::vector<std::string> labels;
    std::vector<int> ids;
    // Stays 0, the root's id, when no mark is found. The root is no menu item, so the comparison
    // with mnuStart then fails as it should.
    int checkedId = 0;
    while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
        ASSERT_GT(sd_bus_message_enter_container(m, 'r', "ia{sv}av"), 0);
        int id = 0;
        sd_bus_message_read(m, "i", &id);
        ids.push_back(id);
        ASSERT_GT(sd_bus_message_enter_container(m, 'a', "{sv}"), 0);
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            const std::string k = key;
            if (k == "label") {
                const char* label = nullptr;
                sd_bus_message_read(m, "v", "s", &label);
                labels.emplace_back(label);
            } else if (k == "toggle-state") {
                int state = 0;
                sd_bus_message_read(m, "v", "i", &state);
                if (state == 1) checkedId = id;
            } else {
                // Each value must be consumed, wanted or not, because sd-bus refuses to leave a
                // container that still has unread content.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        // Undoes the entering from the inside out: leave the property array, skip the child's own
        // children, then leave the struct and the variant.
        sd_bus_message_exit_container(m);
        sd_bus_message_skip(m, "av");
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
    }
    ASSERT_EQ(labels.size(), kMenuEntries.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i], kMenuEntries[i].caption);
    EXPECT_EQ(SniMenuItemOf(checkedId), MenuItem::mnuStart);

    const int quitId = ids.back();
    // The 'v' in "isvu" takes two arguments, the signature "i" and the value 0. The last 0u is the
    // event's timestamp.
    Call(name, kSniMenuPath, iface, "Event",
         [&](sd_bus_message* c) { sd_bus_message_append(c, "isvu", quitId, "clicked", "i", 0, 0u); });
    Call(name, kSniMenuPath, iface, "Event",
         [&](sd_bus_message* c) { sd_bus_message_append(c, "isvu", ids.front(), "hovered", "i", 0, 0u); });
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(SniMenuItemOf(clicked[0]), MenuItem::mnuQuit);

    // The host's word that the menu opened and closed: for the root only.
    struct Told {
        int id;
        const char* event;
        // The running total after the row, not the row's own share. Only the two root rows raise
        // it, to 1 and then 2.
        int counted;
    };
    const Told told[] = {{kSniMenuRoot, "opened", 1}, {kSniMenuRoot, "closed", 2}, {quitId, "opened", 2},
                         {quitId, "closed", 2},       {kSniMenuRoot, "hovered", 2}};
    for (const Told& t : told) {
        SCOPED_TRACE(std::string(t.event) + " on " + std::to_string(t.id));
        Call(name, kSniMenuPath, iface, "Event",
             [&](sd_bus_message* c) { sd_bus_message_append(c, "isvu", t.id, t.event, "i", 0, 0u); });
        EXPECT_EQ(openedOrClosed, t.counted);
    }
    EXPECT_EQ(clicked.size(), 1u);
}

}  // namespace
}  // namespace kelvo
