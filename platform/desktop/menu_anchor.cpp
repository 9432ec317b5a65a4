#include "platform/desktop/menu_anchor.h"

#include <algorithm>
#include <cstdlib>

namespace kelvo {

namespace {

int Right(const ScreenRect& r) { return r.x + r.width; }
int Bottom(const ScreenRect& r) { return r.y + r.height; }

const ScreenRect* OutputAt(const std::vector<ScreenRect>& outputs, ScreenPoint p) {
    for (const ScreenRect& o : outputs)
        if (o.Contains(p)) return &o;
    return nullptr;
}

ScreenRect OutputOr(const std::vector<ScreenRect>& outputs, ScreenPoint p) {
    if (const ScreenRect* o = OutputAt(outputs, p)) return *o;
    return outputs.empty() ? ScreenRect{} : outputs.front();
}

// The press's point stretched across the bar it is on, so the menu opens
// at the bar's inner edge instead of over its lower half. The bar is the
// band of the output the work area leaves out on the point's side.
ScreenRect AcrossTheBar(ScreenPoint p, const ScreenRect& output, const std::optional<ScreenRect>& workArea) {
    const ScreenRect point{p.x, p.y, 1, 1};
    if (!workArea || workArea->Empty() || workArea->Contains(p)) return point;
    const ScreenRect& w = *workArea;
    if (p.y < w.y && w.y > output.y && w.y <= Bottom(output)) return {p.x, output.y, 1, w.y - output.y};
    if (p.y >= Bottom(w) && Bottom(w) >= output.y && Bottom(w) < Bottom(output))
        return {p.x, Bottom(w), 1, Bottom(output) - Bottom(w)};
    return point;
}

// How thick the bar on that edge of the output is, from the work area, or
// the given default.
int BarThickness(const MenuAnchorFacts& facts, const ScreenRect& out) {
    if (facts.workArea && !facts.workArea->Empty()) {
        const ScreenRect& w = *facts.workArea;
        int inset = 0;
        switch (facts.barEdge) {
            case ScreenEdge::Top: inset = w.y - out.y; break;
            case ScreenEdge::Bottom: inset = Bottom(out) - Bottom(w); break;
            case ScreenEdge::Left: inset = w.x - out.x; break;
            case ScreenEdge::Right: inset = Right(out) - Right(w); break;
        }
        if (inset > 0 && inset < std::min(out.width, out.height) / 2) return inset;
    }
    return facts.barThickness;
}

// The end of the bar where trays sit: the right end of a horizontal bar,
// the bottom end of a vertical one.
ScreenRect TrayEndOfBar(const MenuAnchorFacts& facts, const ScreenRect& out) {
    const int t = BarThickness(facts, out);
    switch (facts.barEdge) {
        case ScreenEdge::Top: return {Right(out) - 1, out.y, 1, t};
        case ScreenEdge::Bottom: return {Right(out) - 1, Bottom(out) - t, 1, t};
        case ScreenEdge::Left: return {out.x, Bottom(out) - 1, t, 1};
        case ScreenEdge::Right: return {Right(out) - t, Bottom(out) - 1, t, 1};
    }
    return {};
}

bool Near(ScreenPoint a, ScreenPoint b) {
    return std::abs(a.x - b.x) <= kActivateSlack && std::abs(a.y - b.y) <= kActivateSlack;
}

}  // namespace

MenuAnchorPlace MenuAnchor(const MenuAnchorFacts& facts) {
    if (facts.slot && !facts.slot->Empty()) {
        const ScreenPoint centre{facts.slot->x + facts.slot->width / 2, facts.slot->y + facts.slot->height / 2};
        return {*facts.slot, OutputOr(facts.outputs, centre), AnchorSource::Slot};
    }
    // Activate's point, when the host gives screen coordinates, it lies on
    // a screen and the pointer, if known, agrees.
    if (facts.activate && ActivateIsScreenPoint(facts.host) && OutputAt(facts.outputs, *facts.activate) &&
        (!facts.pointer || Near(*facts.activate, *facts.pointer))) {
        const ScreenRect out = *OutputAt(facts.outputs, *facts.activate);
        return {AcrossTheBar(*facts.activate, out, facts.workArea), out, AnchorSource::Activate};
    }
    if (facts.pointer && OutputAt(facts.outputs, *facts.pointer)) {
        const ScreenRect out = *OutputAt(facts.outputs, *facts.pointer);
        return {AcrossTheBar(*facts.pointer, out, facts.workArea), out, AnchorSource::Pointer};
    }
    const ScreenRect out = facts.outputs.empty() ? ScreenRect{} : facts.outputs.front();
    return {TrayEndOfBar(facts, out), out, AnchorSource::BarEdge};
}

}  // namespace kelvo
