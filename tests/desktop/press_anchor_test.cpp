// Where the menu opens for a press, case by case: what each host's point
// means, the pointer, the bars the work area leaves out, Xwayland.
#include "platform/desktop/press_anchor.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kelvo {

// Checks PressAnchor with a table of single presses and then with a sweep over combinations of
// hosts, points and work areas. Facts and its two wrappers build the PressFacts, taking the
// meaning of the host's point from SniHostTraitsOf, so the host table is tested along with the
// placement. Each Case pairs such facts with the rectangle expected, and one parameterised test
// compares the two. The comparison and printing operators stand outside the unnamed namespace
// because gtest's templates find them only by argument-dependent lookup.
bool operator==(const MenuAnchor& a, const MenuAnchor& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
// Lets a failed comparison print a readable rectangle such as 771,0 1x28.
std::ostream& operator<<(std::ostream& out, const MenuAnchor& a) {
    return out << a.x << "," << a.y << " " << a.width << "x" << a.height;
}

namespace {

const XRect kScreen{0, 0, 800, 600};
// Two monitors side by side, 800 x 600 and 1024 x 768: the root spans both.
const XRect kTwoMonitors{0, 0, 1824, 768};

// An empty optional means that the fact is not known, which is not the same as a point at 0,0. The
// slot is left unset here; WithSlot adds it afterwards.
PressFacts Facts(std::optional<PressPoint> activate, const char* host, std::optional<PressPoint> pointer,
                 std::optional<XRect> workArea = {}, XRect screen = kScreen) {
    PressFacts f;
    f.activate = activate;
    f.hostPoint = SniHostTraitsOf(host).activatePoint;
    f.pointer = pointer;
    f.screen = screen;
    f.workArea = workArea;
    return f;
}

// The pointer is put at 5,5, away from the slots in the table, so a result equal to the slot shows
// that the slot wins over the pointer.
PressFacts WithSlot(XRect slot, XRect screen = kScreen) {
    PressFacts f = Facts({}, "", PressPoint{5, 5}, {}, screen);
    f.slot = slot;
    return f;
}

// Under Xwayland: no pointer is seen.
PressFacts OnXwayland(PressPoint activate, const char* host, std::optional<XRect> workArea = {}) {
    return Facts(activate, host, {}, workArea);
}

// Filled by position in the table below, so the order of the members matters.
struct Case {
    const char* what;
    PressFacts facts;
    MenuAnchor anchor;
};

class Anchor : public testing::TestWithParam<Case> {};

// The description goes into the failure message, since the parameterised tests themselves are only
// numbered.
TEST_P(Anchor, IsWhereTheIconIs) {
    const Case& c = GetParam();
    EXPECT_EQ(PressAnchor(c.facts), c.anchor) << c.what;
}

// Where a bar reserves its strip, the expected anchor is the strip's full thickness and one pixel
// along the bar. A work area of 0,28 800x572 leaves 28 pixels at the top, so a press at 771,11
// gives 771,0 1x28, while one at 771,40 lies below the strip and stays a single pixel. At the
// bottom, 600 - 576 gives 24, and at the right 800 - 760 gives 40. Without a usable work area the
// thickness is 26, whether the host's point was 7,13 or -5,5000.
INSTANTIATE_TEST_SUITE_P(
    Hosts, Anchor,
    testing::Values(
        Case{"an XEmbed slot", WithSlot({760, 0, 22, 22}), {760, 0, 22, 22}},
        // The UI process finds the monitor the rectangle lies on.
        Case{"a slot on the second monitor", WithSlot({1700, 740, 24, 24}, kTwoMonitors), {1700, 740, 24, 24}},
        Case{"an XEmbed press whose slot is not known: the pointer",
             Facts({}, "", PressPoint{770, 12}),
             {770, 12, 1, 1}},
        Case{"Activate in screen coordinates, the pointer there",
             Facts(PressPoint{771, 11}, "panel-6-systray", PressPoint{770, 12}),
             {771, 11, 1, 1}},
        Case{"Activate on a bar that reserves its strip: the menu at the bar's edge",
             Facts(PressPoint{771, 11}, "kded5", PressPoint{771, 11}, XRect{0, 28, 800, 572}),
             {771, 0, 1, 28}},
        Case{"a bottom bar that reserves its strip",
             Facts(PressPoint{771, 590}, "", PressPoint{771, 590}, XRect{0, 0, 800, 576}),
             {771, 576, 1, 24}},
        Case{"the pointer on a bar that reserves its strip",
             Facts(PressPoint{16, 24}, "mate-panel", PressPoint{664, 12}, XRect{0, 24, 800, 576}),
             {664, 0, 1, 24}},
        Case{"a press inside the work area (a bar that reserves nothing): the point",
             Facts(PressPoint{771, 40}, "", PressPoint{771, 40}, XRect{0, 28, 800, 572}),
             {771, 40, 1, 1}},
        // comm keeps the first 15 bytes of notification-area-applet.
        Case{"mate-panel's Activate relative to the icon: the pointer",
             Facts(PressPoint{16, 24}, "notification-ar", PressPoint{664, 12}),
             {664, 12, 1, 1}},
        Case{"an unknown host whose point is far from the pointer: the pointer",
             Facts(PressPoint{16, 24}, "somepanel", PressPoint{664, 12}),
             {664, 12, 1, 1}},
        Case{"a point on no monitor: the pointer",
             Facts(PressPoint{-40, 9000}, "", PressPoint{1500, 10}, {}, kTwoMonitors),
             {1500, 10, 1, 1}},
        Case{"Xwayland, a host that gives screen coordinates (a key press in Plasma's tray)",
             OnXwayland(PressPoint{771, 11}, "kded5"),
             {771, 11, 1, 1}},
        Case{"waybar through Xwayland, bar at the top: its right end",
             OnXwayland(PressPoint{7, 13}, "waybar"),
             {799, 0, 1, 26}},
        Case{"waybar through Xwayland, a bar the work area leaves out at the top",
             OnXwayland(PressPoint{7, 13}, "waybar", XRect{0, 30, 800, 570}),
             {799, 0, 1, 30}},
        Case{"waybar through Xwayland, bar at the bottom",
             OnXwayland(PressPoint{7, 13}, "waybar", XRect{0, 0, 800, 574}),
             {799, 574, 1, 26}},
        Case{"a bar at the left", OnXwayland(PressPoint{7, 13}, "waybar", XRect{26, 0, 774, 600}), {0, 599, 26, 1}},
        Case{"a bar at the right, as thick as the work area says",
             OnXwayland(PressPoint{7, 13}, "waybar", XRect{0, 0, 760, 600}),
             {760, 599, 40, 1}},
        Case{"Xwayland, a host's point off the screen: the bar's end",
             OnXwayland(PressPoint{-5, 5000}, "kded5"),
             {799, 0, 1, 26}},
        Case{"a work area that leaves out half the screen is no bar",
             OnXwayland(PressPoint{7, 13}, "waybar", XRect{0, 400, 800, 200}),
             {799, 0, 1, 26}},
        Case{"no X11: the host's point as it came", Facts(PressPoint{30, 40}, "", {}, {}, XRect{}), {30, 40, 1, 1}}));

// Whatever the facts, on X11 the anchor lies on the screen.
TEST(AnchorInvariant, LiesOnTheScreen) {
    const auto on = [](const MenuAnchor& a) {
        // The far edges may touch the border: 799 + 1 = 800 still lies on the screen. An anchor
        // with no width or height fails even when its corner is inside.
        return a.width > 0 && a.height > 0 && a.x >= 0 && a.y >= 0 && a.x + a.width <= kScreen.width &&
               a.y + a.height <= kScreen.height;
    };
    for (const char* host : {"", "waybar", "notification-ar", "kded5", "gnome-shell"}) {
        // No point at all, one on the screen, one beyond the right edge of 800, and one outside in
        // both directions.
        for (auto activate : {std::optional<PressPoint>{}, std::optional<PressPoint>{{3, 4}},
                              std::optional<PressPoint>{{900, 10}}, std::optional<PressPoint>{{-5, 5000}}}) {
            // The second pointer lies outside the 800 x 600 screen, so the pointer as a fallback
            // has to be checked too.
            for (auto pointer : {std::optional<PressPoint>{}, std::optional<PressPoint>{{790, 5}},
                                 std::optional<PressPoint>{{1800, 760}}}) {
                for (auto workArea : {std::optional<XRect>{}, std::optional<XRect>{{0, 28, 800, 572}},
                                      std::optional<XRect>{{0, 0, 800, 576}}}) {
                    // The screen is left at its default, kScreen, which is also what the check
                    // above measures against; the two must change together.
                    const MenuAnchor a = PressAnchor(Facts(activate, host, pointer, workArea));
                    EXPECT_TRUE(on(a)) << host << ": " << a;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kelvo
