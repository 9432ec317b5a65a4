/*
 * Checks how a tray host's process name selects its drawing and activation quirks, and how those
 * quirks shape the icon sizes offered to it. A name goes through TrayHostQuirksOf to a set of
 * quirks, which PixmapsFor combines with the slot size to produce an ordered list of canvases and
 * scales. The last suite takes its hosts from that same lookup, so changing a table entry can
 * alter results in both parameterised suites.
 */
#include "platform/desktop/tray_host_quirks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kelvo {
namespace {

// What /proc/<pid>/comm says for each host's watcher owner.
struct Seen {
    const char* comm;
    bool newestFirst;
    bool scalesLargestDown;
    ActivatePoint point;
    bool tips;
};

class HostByComm : public testing::TestWithParam<Seen> {};

// Compares the flags and activation point only; drawsAt is constrained by the table test below
// instead.
TEST_P(HostByComm, IsKnownByTheNameItsProcessHas) {
    const Seen& seen = GetParam();
    const TrayHostQuirks& q = TrayHostQuirksOf(seen.comm);
    EXPECT_EQ(q.newestFirst, seen.newestFirst);
    EXPECT_EQ(q.scalesLargestDown, seen.scalesLargestDown);
    EXPECT_EQ(q.activatePoint, seen.point);
    EXPECT_EQ(q.showsTips, seen.tips);
}

// The unknown rows include near misses: "panel-systray" lacks the middle part of
// "panel-6-systray", and "notification" is a mere prefix of a known name, so both must get the
// defaults.
INSTANTIATE_TEST_SUITE_P(Hosts, HostByComm,
                         testing::Values(Seen{"panel-6-systray", true, true, ActivatePoint::Screen, true},
                                         Seen{"panel-12-systray", true, true, ActivatePoint::Screen, true},
                                         Seen{"xfce4-panel", true, true, ActivatePoint::Screen, true},
                                         Seen{"lxqt-panel", false, true, ActivatePoint::Screen, true},
                                         Seen{"waybar", false, true, ActivatePoint::SurfaceLocal, true},
                                         // comm keeps the first 15 bytes of notification-area-applet.
                                         Seen{"notification-ar", false, false, ActivatePoint::IconRelative, true},
                                         Seen{"mate-panel", false, false, ActivatePoint::IconRelative, true},
                                         Seen{"gnome-shell", true, false, ActivatePoint::Screen, false},
                                         Seen{"kded5", false, false, ActivatePoint::Screen, true},
                                         // Unknown, or no owner to be read: what the protocol says.
                                         Seen{"plasmashell-x", false, false, ActivatePoint::Screen, true},
                                         Seen{"panel-systray", false, false, ActivatePoint::Screen, true},
                                         Seen{"notification", false, false, ActivatePoint::Screen, true},
                                         Seen{"", false, false, ActivatePoint::Screen, true}));

TEST(TrayHostTable, EachNameIsItsOwnAndTheQuirksAgree) {
    std::set<std::string> names;
    for (const TrayHostEntry& entry : TrayHostTable()) {
        EXPECT_TRUE(names.insert(std::string(entry.program)).second) << entry.program;
        // A host that scales its largest pixmap down draws pixmaps at their
        // size when they fit; one that draws everything at one size has no
        // use for smaller offers.
        EXPECT_FALSE(entry.quirks.scalesLargestDown && entry.quirks.drawsAt > 0) << entry.program;
        EXPECT_TRUE(entry.quirks.drawsAt == 0 || entry.quirks.drawsAt >= 16) << entry.program;
        // A name finds its own entry first: no earlier pattern shadows it.
        if (entry.program.find('*') == std::string_view::npos) {
            // Addresses are compared because two entries may hold equal quirks, which would hide a
            // shadowed one. The lookup must therefore return a reference into the table, not a
            // copy. Names with '*' are skipped, being patterns rather than process names.
            EXPECT_EQ(&TrayHostQuirksOf(entry.program), &entry.quirks) << entry.program;
        }
    }
}

struct Offers {
    const char* what;
    TrayHostQuirks host;
    // Zero means the slot size is unknown.
    int slot;
    // Compared as a vector, so the order of the offers matters too.
    std::vector<PixmapOffer> offers;
};

class PixmapOffers : public testing::TestWithParam<Offers> {};

TEST_P(PixmapOffers, ShowTheArtWhole) {
    const Offers& o = GetParam();
    // The art is 16 pixels a side, the figure the checks below multiply by the scale.
    const auto offers = PixmapsFor(o.host, o.slot, 16, 64);
    EXPECT_EQ(offers, o.offers) << o.what;
    for (const PixmapOffer& p : offers) {
        EXPECT_GE(p.scale, 1);
        EXPECT_LE(16 * p.scale, p.canvas) << o.what;
        // Centred with the same margin on both sides.
        EXPECT_EQ((p.canvas - 16 * p.scale) % 2, 0) << o.what;
    }
}

// At 22, xfce4-panel gets only 16, since 32 would exceed the slot; at 48 it gets 16, 32 and 48.
// The kded5 rows expect one canvas with the largest whole scale that fits: 22 holds 16 once,
// leaving 3 pixels on each side, while 48 holds it three times with no margin.
INSTANTIATE_TEST_SUITE_P(
    Hosts, PixmapOffers,
    testing::Values(Offers{"any host", {}, 0, {{16, 1}, {32, 2}, {48, 3}, {64, 4}}},
                    Offers{"xfce4-panel at 22", TrayHostQuirksOf("xfce4-panel"), 22, {{16, 1}}},
                    Offers{"xfce4-panel at 48", TrayHostQuirksOf("xfce4-panel"), 48, {{16, 1}, {32, 2}, {48, 3}}},
                    Offers{"lxqt-panel, slot unknown", TrayHostQuirksOf("lxqt-panel"), 0, {{16, 1}}},
                    Offers{"Plasma's default panel", TrayHostQuirksOf("kded5"), 0, {{22, 1}}},
                    Offers{"Plasma at 32", TrayHostQuirksOf("kded5"), 32, {{32, 2}}},
                    Offers{"Plasma at 48", TrayHostQuirksOf("kded5"), 48, {{48, 3}}}));

}  // namespace
}  // namespace kelvo
