/*
 * Checks where MenuAnchor places the tray icon, and so the menu, from what is known about the tray
 * host, the click, the pointer and the monitors. Small builders assemble the facts, and a table of
 * cases pairs them with the expected icon rectangle, monitor and source of the answer. The table
 * covers a known slot, an activation point, the pointer and the edge of a bar. A last test runs
 * combinations of hosts and points and checks only that the result stays on its monitor.
 */
#include "platform/desktop/menu_anchor.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

const ScreenRect kScreen{0, 0, 800, 600};
// Stands right of kScreen and is taller: it covers x 800 to 1823 and y 0 to 767, so a y of 740
// exists here but not on kScreen.
const ScreenRect kRight{800, 0, 1024, 768};

// The source is compared as well as the rectangle, because two routes can lead to the same place:
// in the first reserved-strip case the pointer equals the activation point.
struct Case {
    const char* what;
    MenuAnchorFacts facts;
    ScreenRect icon;
    ScreenRect output;
    AnchorSource source;
};

// The host name goes through TrayHostQuirksOf, so the cases depend on that lookup as well as on
// MenuAnchor. Slot and bar edge keep their defaults; the two builders below set them.
MenuAnchorFacts Facts(std::optional<ScreenPoint> activate, const char* host, std::optional<ScreenPoint> pointer,
                      std::optional<ScreenRect> workArea = {}) {
    MenuAnchorFacts f;
    f.activate = activate;
    f.host = TrayHostQuirksOf(host);
    f.pointer = pointer;
    f.outputs = {kScreen, kRight};
    f.workArea = workArea;
    return f;
}

// The pointer at 5,5 lies outside both slots used in the table, so an answer taken from it would
// show up as a wrong rectangle.
MenuAnchorFacts WithSlot(ScreenRect slot) {
    MenuAnchorFacts f = Facts({}, "", ScreenPoint{5, 5});
    f.slot = slot;
    return f;
}

// Leaves the pointer unknown and gives a single monitor. The point 7,13 used in the table does lie
// on kScreen, yet the expected place comes from the bar's edge.
MenuAnchorFacts OnXwayland(ScreenPoint activate, ScreenEdge edge, std::optional<ScreenRect> workArea = {}) {
    MenuAnchorFacts f = Facts(activate, "waybar", {}, workArea);
    f.barEdge = edge;
    f.outputs = {kScreen};
    return f;
}

class Anchor : public testing::TestWithParam<Case> {};

// Runs once for each row of the table; the row's text is added to each failure, since the
// generated test names carry only an index.
TEST_P(Anchor, IsWhereTheIconIs) {
    const Case& c = GetParam();
    const MenuAnchorPlace at = MenuAnchor(c.facts);
    EXPECT_EQ(at.icon, c.icon) << c.what;
    EXPECT_EQ(at.output, c.output) << c.what;
    EXPECT_EQ(at.source, c.source) << c.what;
}

// With a work area, the icon grows to the depth of the reserved strip: a work area starting at y
// 28 turns the point 771,11 into 771,0 with height 28, and one ending at 576 leaves 600 - 576 = 24
// rows at the bottom. For a bar edge the icon sits at the far end, x 799 or y 599. The bar is 26
// thick in the three cases without a work area, and 800 - 760 = 40 in the one that has it.
INSTANTIATE_TEST_SUITE_P(
    Hosts, Anchor,
    testing::Values(Case{"an XEmbed slot", WithSlot({760, 0, 22, 22}), {760, 0, 22, 22}, kScreen, AnchorSource::Slot},
                    Case{"a slot on the second monitor",
                         WithSlot({1700, 740, 24, 24}),
                         {1700, 740, 24, 24},
                         kRight,
                         AnchorSource::Slot},
                    Case{"Activate in screen coordinates, the pointer there",
                         Facts(ScreenPoint{771, 11}, "xfce4-panel", ScreenPoint{770, 12}),
                         {771, 11, 1, 1},
                         kScreen,
                         AnchorSource::Activate},
                    Case{"Activate with no pointer known (a key press in the host)",
                         Facts(ScreenPoint{771, 11}, "kded5", {}),
                         {771, 11, 1, 1},
                         kScreen,
                         AnchorSource::Activate},
                    Case{"Activate on a bar that reserves its strip: the menu at the bar's edge",
                         Facts(ScreenPoint{771, 11}, "kded5", ScreenPoint{771, 11}, ScreenRect{0, 28, 800, 572}),
                         {771, 0, 1, 28},
                         kScreen,
                         AnchorSource::Activate},
                    Case{"a bottom bar that reserves its strip",
                         Facts(ScreenPoint{771, 590}, "", ScreenPoint{771, 590}, ScreenRect{0, 0, 800, 576}),
                         {771, 576, 1, 24},
                         kScreen,
                         AnchorSource::Activate},
                    Case{"mate-panel's Activate relative to the icon: the pointer",
                         Facts(ScreenPoint{16, 24}, "notification-ar", ScreenPoint{664, 12}),
                         {664, 12, 1, 1},
                         kScreen,
                         AnchorSource::Pointer},
                    Case{"an unknown host whose point is far from the pointer: the pointer",
                         Facts(ScreenPoint{16, 24}, "somepanel", ScreenPoint{664, 12}),
                         {664, 12, 1, 1},
                         kScreen,
                         AnchorSource::Pointer},
                    Case{"a point on no monitor: the pointer",
                         Facts(ScreenPoint{-40, 9000}, "", ScreenPoint{1500, 10}),
                         {1500, 10, 1, 1},
                         kRight,
                         AnchorSource::Pointer},
                    Case{"waybar through Xwayland, bar at the top: its right end",
                         OnXwayland(ScreenPoint{7, 13}, ScreenEdge::Top),
                         {799, 0, 1, 26},
                         kScreen,
                         AnchorSource::BarEdge},
                    Case{"waybar through Xwayland, bar at the bottom",
                         OnXwayland(ScreenPoint{7, 13}, ScreenEdge::Bottom),
                         {799, 574, 1, 26},
                         kScreen,
                         AnchorSource::BarEdge},
                    Case{"a bar at the left",
                         OnXwayland(ScreenPoint{7, 13}, ScreenEdge::Left),
                         {0, 599, 26, 1},
                         kScreen,
                         AnchorSource::BarEdge},
                    Case{"a bar at the right, as thick as the work area says",
                         OnXwayland(ScreenPoint{7, 13}, ScreenEdge::Right, ScreenRect{0, 0, 760, 600}),
                         {760, 599, 40, 1},
                         kScreen,
                         AnchorSource::BarEdge}));

// Whatever the facts, the anchor lies on the output the menu stays in.
TEST(AnchorInvariant, LiesOnItsOutput) {
    for (const char* host : {"", "waybar", "notification-ar", "kded5", "gnome-shell"}) {
        // No point at all, one on each monitor, and one on neither. Where the pointer is missing
        // too, the anchor still has to be a real place.
        for (auto activate : {std::optional<ScreenPoint>{}, std::optional<ScreenPoint>{{3, 4}},
                              std::optional<ScreenPoint>{{900, 10}}, std::optional<ScreenPoint>{{-5, 5000}}}) {
            // The point 1800,760 is near the lower right corner of kRight, where an icon reaching
            // too far would leave the monitor.
            for (auto pointer : {std::optional<ScreenPoint>{}, std::optional<ScreenPoint>{{790, 5}},
                                 std::optional<ScreenPoint>{{1800, 760}}}) {
                const MenuAnchorPlace at = MenuAnchor(Facts(activate, host, pointer));
                // An empty rectangle would make the corner check below meaningless, since width 0
                // puts the last pixel left of the first.
                EXPECT_FALSE(at.icon.Empty());
                EXPECT_TRUE(at.output.Contains({at.icon.x, at.icon.y})) << host << " " << at.icon.x << "," << at.icon.y;
                // The last pixel covered is x + width - 1: an icon at 799 with width 1 ends on
                // 799, still inside a monitor 800 wide.
                EXPECT_TRUE(at.output.Contains({at.icon.x + at.icon.width - 1, at.icon.y + at.icon.height - 1}));
            }
        }
    }
}

}  // namespace
}  // namespace kelvo
