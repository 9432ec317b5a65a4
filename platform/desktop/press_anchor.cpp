#include "platform/desktop/press_anchor.h"

#include <algorithm>
#include <cstdlib>

namespace kelvo {

namespace {

int Right(const XRect& r) { return r.x + r.width; }
int Bottom(const XRect& r) { return r.y + r.height; }
bool Contains(const XRect& r, PressPoint p) { return p.x >= r.x && p.x < Right(r) && p.y >= r.y && p.y < Bottom(r); }

bool Near(PressPoint a, PressPoint b) {
    return std::abs(a.x - b.x) <= kActivateSlack && std::abs(a.y - b.y) <= kActivateSlack;
}

// The press's point stretched across the bar it is on, so the menu opens
// at the bar's inner edge instead of over its lower half. The bar is the
// band of the screen the work area leaves out above or below the point.
MenuAnchor AcrossTheBar(PressPoint p, const XRect& screen, const std::optional<XRect>& workArea) {
    const MenuAnchor point{p.x, p.y, 1, 1};
    if (!workArea || workArea->Empty() || Contains(*workArea, p)) return point;
    const XRect& w = *workArea;
    if (p.y < w.y && w.y > screen.y && w.y <= Bottom(screen)) return {p.x, screen.y, 1, w.y - screen.y};
    if (p.y >= Bottom(w) && Bottom(w) >= screen.y && Bottom(w) < Bottom(screen))
        return {p.x, Bottom(w), 1, Bottom(screen) - Bottom(w)};
    return point;
}

// The end of the bar where trays sit: the right end of a horizontal bar,
// the bottom end of a vertical one. The bar is on the edge the work area
// leaves out (the top when it leaves out none, where Wayland bars go by
// default).
MenuAnchor TrayEndOfBar(const XRect& s, const std::optional<XRect>& workArea) {
    int top = 0, bottom = 0, left = 0, right = 0;
    if (workArea && !workArea->Empty()) {
        const XRect& w = *workArea;
        const int most = std::min(s.width, s.height) / 2;
        const auto inset = [most](int n) { return n > 0 && n < most ? n : 0; };
        top = inset(w.y - s.y);
        bottom = inset(Bottom(s) - Bottom(w));
        left = inset(w.x - s.x);
        right = inset(Right(s) - Right(w));
    }
    if (top > 0 || (bottom == 0 && left == 0 && right == 0))
        return {Right(s) - 1, s.y, 1, top > 0 ? top : std::min(kDefaultBarThickness, s.height)};
    if (bottom > 0) return {Right(s) - 1, Bottom(s) - bottom, 1, bottom};
    if (left > 0) return {s.x, Bottom(s) - 1, left, 1};
    return {Right(s) - right, Bottom(s) - 1, right, 1};
}

}  // namespace

MenuAnchor PressAnchor(const PressFacts& facts) {
    if (!facts.slot.Empty()) return {facts.slot.x, facts.slot.y, facts.slot.width, facts.slot.height};
    const XRect& screen = facts.screen;
    if (screen.Empty()) {
        // No X11: nothing to hold the host's point against.
        if (facts.activate) return {facts.activate->x, facts.activate->y, 1, 1};
        return {};
    }
    // Activate's point, when the host gives screen coordinates, it lies on
    // the screen and the pointer, if seen, agrees.
    if (facts.activate && facts.hostPoint == ActivatePoint::Screen && Contains(screen, *facts.activate) &&
        (!facts.pointer || Near(*facts.activate, *facts.pointer)))
        return AcrossTheBar(*facts.activate, screen, facts.workArea);
    if (facts.pointer && Contains(screen, *facts.pointer))
        return AcrossTheBar(*facts.pointer, screen, facts.workArea);
    return TrayEndOfBar(screen, facts.workArea);
}

}  // namespace kelvo
