/*
 * Draws chart data with cairo and Pango into a string of SVG or PNG bytes. RenderChart makes the
 * surface and hands it to Draw, which has ComputeScales fix the plot area, the axis ranges and the
 * ticks, then paints the series clipped to the plot and the axes, title and legend around it. Data
 * is placed through those scales: times in seconds on the data's time line, levels in percent,
 * estimates in hours. For SVG the scales and the warning labels are worked out a second time, from
 * the same input, to describe the picture in words.
 */
#include "chart/chart_draw.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace kelvo {

namespace {

struct Colour {
    double r, g, b;
};
// Turns 0..255 channels into the 0..1 that cairo takes: 119 becomes about 0.467.
constexpr Colour Rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// One colour per series, so the legend, the picture and the tests agree.
constexpr Colour kLevelColour = Rgb(31, 119, 180);
constexpr Colour kEstimateColour = Rgb(230, 85, 13);
constexpr Colour kChargeColour = Rgb(49, 163, 84);
constexpr Colour kACColour = Rgb(255, 237, 160);
constexpr Colour kWarningColour = Rgb(214, 39, 40);
constexpr Colour kSourceColour = Rgb(117, 107, 177);
constexpr Colour kGridColour = Rgb(221, 221, 221);
constexpr Colour kFrameColour = Rgb(64, 64, 64);
constexpr Colour kTextColour = Rgb(34, 34, 34);
constexpr Colour kMutedColour = Rgb(110, 110, 110);

constexpr const char* kFont = "Noto Sans CJK JP, sans-serif";

void SetColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

enum class Align { Left, Centre, Right };

// The caller owns the layout and must g_object_unref it. The layout keeps its own copy of the font
// description, so that is freed here.
PangoLayout* TextLayout(cairo_t* cr, const std::string& text, double pixels, bool bold) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFont);
    // Pango counts in units of 1/1024: 13 pixels are 13312 units. An absolute size keeps the font
    // resolution out of it.
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

// Measures in the regular weight, the one the warning labels are drawn in; bold text would come
// out wider.
double TextWidth(cairo_t* cr, const std::string& text, double pixels) {
    PangoLayout* layout = TextLayout(cr, text, pixels, false);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

// Both the measuring and the drawing of warning labels use this size. If they differed, labels
// placed side by side could overprint.
constexpr double kWarningLabelPixels = 12;

// Text with its top at y; returns its width.
double DrawText(cairo_t* cr, const std::string& text, double x, double y, double pixels, Colour colour,
                Align align = Align::Left, bool bold = false) {
    PangoLayout* layout = TextLayout(cr, text, pixels, bold);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // x is the text's left edge, middle or right edge, depending on the alignment.
    const double shift = align == Align::Left ? 0 : align == Align::Centre ? w / 2.0 : w;
    SetColour(cr, colour);
    cairo_move_to(cr, x - shift, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return w;
}

// Takes doubles only, so formats must use %f or %g conversions, even for whole numbers. A format
// with one conversion ignores b. Text past 63 bytes is cut off.
std::string Format(const char* format, double a, double b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Time ticks every so many minutes, on whole clock times when the clock is
// known; at most about one per 90 pixels.
std::vector<ChartTick> TimeTicks(const ChartData& data, double timeStart, double timeEnd, double pixels) {
    static const int kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360, 720, 1440, 2880, 10080};
    // How many steps may fit in the span: 900 pixels allow 10. A very narrow plot still gets 2.
    const double most = std::max(2.0, pixels / 90);
    const double span = timeEnd - timeStart;
    // Past a week, whole weeks: a long record still gets a handful of ticks.
    double step = std::ceil(span / (most * 10080 * 60)) * 10080;
    // The steps ascend, so the first that fits is the finest. Eight hours over 900 pixels: 30
    // minutes would make 16 steps, 60 minutes make 8, so 60 is taken.
    for (int s : kSteps)
        if (span / (s * 60.0) <= most) {
            step = s;
            break;
        }
    const double stepSeconds = step * 60.0;
    // Without a clock the ticks count from the first sample.
    const double origin = data.startClock.value_or(0);
    std::vector<ChartTick> ticks;
    // Over more than a day, each midnight says which day it starts.
    const bool days = std::max(data.endSeconds, timeEnd) > 86400;
    // Ticks fall on multiples of the step since midnight, not since the start. A trace that starts
    // at 9:10 (33000 s) with hourly steps has its first tick at 36000, which is 3000 s along the
    // time line. The small margin keeps a tick that lands on the very end.
    for (double at = std::ceil((origin + timeStart) / stepSeconds) * stepSeconds; at - origin <= timeEnd + 1e-6;
         at += stepSeconds) {
        const double t = at - origin;
        std::string label;
        if (data.startClock) {
            // The remainder brings a time that rounds up to minute 1440 back to 0:00.
            const long minuteOfDay = std::lround(std::fmod(at, 86400) / 60) % 1440;
            label = Format("%.0f:%02.0f", static_cast<double>(minuteOfDay / 60), static_cast<double>(minuteOfDay % 60));
            if (minuteOfDay == 0 && days) label += Format(" +%.0f日", std::round(at / 86400));
        } else if (std::fmod(step, 60) == 0) {
            // Elapsed time in steps of whole hours needs no minutes.
            label = Format("%.0fh", t / 3600);
        } else {
            const long minutes = std::lround(t / 60);
            label = Format("%.0f:%02.0f", static_cast<double>(minutes / 60), static_cast<double>(minutes % 60));
        }
        ticks.push_back({t, label});
    }
    return ticks;
}

// Picks the finest step that covers the longest estimate in at most five intervals, and sets
// hoursMax to the top of the axis, a whole number of steps. For 3.2 hours, half-hour steps would
// take 7 intervals and one-hour steps take 4, so the axis ends at 4.
std::vector<ChartTick> HourTicks(double longestHours, double& hoursMax) {
    static const double kSteps[] = {0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 24};
    // Used past 120 hours, where no listed step fits: whole days. 200 hours give a step of 48 and
    // an axis up to 240.
    double step = std::ceil(longestHours / 5 / 24) * 24;
    for (double s : kSteps)
        if (std::ceil(longestHours / s - 1e-9) <= 5) {
            step = s;
            break;
        }
    // At least one step, so that a chart with no estimate still has an axis, of 0.25 hours, and
    // not an empty range.
    hoursMax = std::max(1.0, std::ceil(longestHours / step - 1e-9)) * step;
    std::vector<ChartTick> ticks;
    for (double h = 0; h <= hoursMax + 1e-9; h += step)
        ticks.push_back({h, std::fmod(h, 1) == 0 ? Format("%.0fh", h) : Format("%.2gh", h)});
    return ticks;
}

// The order of the blocks is the stacking order: what is painted later covers what came before.
// Shading, lines and triangles are not cut to the time window here, so the caller must have set
// the clip to the plot area.
void DrawSeries(cairo_t* cr, const ChartData& data, const ChartScales& s) {
    // AC power, shaded behind everything.
    SetColour(cr, kACColour);
    for (const Span& span : data.ac) {
        const double x0 = s.X(span.from), x1 = s.X(std::max(span.to, span.from));
        // At least a pixel wide, so that a short stretch on AC power still shows. A span that ends
        // before it starts is drawn as one pixel at its start.
        cairo_rectangle(cr, x0, s.top, std::max(x1 - x0, 1.0), s.height);
    }
    cairo_fill(cr);

    // Grid: every 20 percent, and the time ticks.
    SetColour(cr, kGridColour);
    cairo_set_line_width(cr, 1);
    for (int p = 20; p < 100; p += 20) {
        // The half pixel puts a line one pixel wide on a single row; on a whole coordinate it
        // would blur over two.
        cairo_move_to(cr, s.left, std::round(s.YPercent(p)) + 0.5);
        cairo_line_to(cr, s.left + s.width, std::round(s.YPercent(p)) + 0.5);
    }
    for (const ChartTick& tick : s.timeTicks) {
        cairo_move_to(cr, std::round(s.X(tick.value)) + 0.5, s.top);
        cairo_line_to(cr, std::round(s.X(tick.value)) + 0.5, s.top + s.height);
    }
    cairo_stroke(cr);

    // The level: a step line, broken where the level was unknown.
    SetColour(cr, kLevelColour);
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    bool drawing = false;
    for (std::size_t i = 0; i < data.level.size(); ++i) {
        const LevelSample& l = data.level[i];
        // A level holds until the next sample, and the last one until the end of the data.
        const double until = i + 1 < data.level.size() ? data.level[i + 1].seconds : data.endSeconds;
        // An unknown level lifts the pen: the next known one starts a new line, so nothing is
        // drawn across the gap.
        if (l.percent < 0 || l.percent > 100) {
            drawing = false;
            continue;
        }
        const double y = s.YPercent(l.percent);
        // Joining on from the last point draws the upright part of the step.
        if (drawing)
            cairo_line_to(cr, s.X(l.seconds), y);
        else
            cairo_move_to(cr, s.X(l.seconds), y);
        cairo_line_to(cr, s.X(until), y);
        drawing = true;
    }
    cairo_stroke(cr);

    // The estimate: counting down on battery, standing while charging.
    for (const bool charging : {false, true}) {
        // One pass for each kind, because a stroke has a single colour and dash pattern. A dash
        // count of 0 means a solid line.
        SetColour(cr, charging ? kChargeColour : kEstimateColour);
        const double dash[] = {6, 4};
        cairo_set_dash(cr, dash, charging ? 2 : 0, 0);
        // Where the line drawn so far ends, or -1 when the next estimate must start a new one.
        double lastEnd = -1;
        for (std::size_t i = 0; i < data.estimate.size(); ++i) {
            const EstimateSample& e = data.estimate[i];
            const double until = i + 1 < data.estimate.size() ? data.estimate[i + 1].seconds : data.endSeconds;
            if (e.remaining <= 0 || e.charging != charging) {
                lastEnd = -1;
                continue;
            }
            double end = until, endRemaining = e.remaining;
            if (!charging) {
                // A countdown stops at zero even if the next sample comes later: 600 s left at
                // 1000, with the next sample at 2000, ends on the axis at 1600.
                end = std::min(until, e.seconds + e.remaining);
                endRemaining = e.remaining - (end - e.seconds);
            }
            // The exact comparison holds because lastEnd was copied from this same sample's time
            // in the round before.
            if (lastEnd == e.seconds)
                cairo_line_to(cr, s.X(e.seconds), s.YHours(e.remaining / 3600));
            else
                cairo_move_to(cr, s.X(e.seconds), s.YHours(e.remaining / 3600));
            cairo_line_to(cr, s.X(end), s.YHours(endRemaining / 3600));
            // A countdown that ran out early is not joined to the next estimate; that would draw a
            // line across time with no estimate.
            lastEnd = end == until ? until : -1;
        }
        cairo_stroke(cr);
    }
    // The dash pattern stays with the context, and the warning lines below must be solid.
    cairo_set_dash(cr, nullptr, 0, 0);

    // Warnings: a line each, and labels that never overprint.
    cairo_set_line_width(cr, 1.5);
    SetColour(cr, kWarningColour);
    for (const WarningMark& w : data.warnings) {
        if (w.seconds < s.timeStart || w.seconds > s.timeEnd) continue;
        const double x = std::round(s.X(w.seconds)) + 0.25;
        cairo_move_to(cr, x, s.top);
        cairo_line_to(cr, x, s.top + s.height);
    }
    cairo_stroke(cr);
    // Measures just as RenderChart does when it counts the labels, so the count in the SVG's
    // description agrees with the picture.
    const auto widthOf = [cr](const std::string& text) { return TextWidth(cr, text, kWarningLabelPixels); };
    for (const WarningLabel& label : PlaceWarningLabels(data.warnings, s, widthOf))
        DrawText(cr, label.text, label.x, s.top + 2 + 16 * label.row, kWarningLabelPixels, kWarningColour);

    // Changes of power source: a triangle on the time axis.
    SetColour(cr, kSourceColour);
    // The base, 10 pixels wide, sits on the time axis and the tip 9 pixels above it. The triangles
    // collect in one path and are filled together after the loop.
    for (double t : data.sourceChanges) {
        const double x = s.X(t), y = s.top + s.height;
        cairo_move_to(cr, x, y - 9);
        cairo_line_to(cr, x + 5, y);
        cairo_line_to(cr, x - 5, y);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
}

// Must run with the clip lifted: the labels lie in the margins that ComputeScales leaves around
// the plot.
void DrawAxes(cairo_t* cr, const ChartData& data, const ChartScales& s) {
    SetColour(cr, kFrameColour);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, std::round(s.left) + 0.5, std::round(s.top) + 0.5, std::round(s.width), std::round(s.height));
    cairo_stroke(cr);
    constexpr double kLabel = 13;
    // DrawText takes the top of the text, so each label is raised by 0.7 of its size, about 9
    // pixels, to bring its middle near its line.
    for (int p = 0; p <= 100; p += 20)
        DrawText(cr, std::to_string(p) + "%", s.left - 8, s.YPercent(p) - kLabel * 0.7, kLabel, kTextColour,
                 Align::Right);
    for (const ChartTick& tick : s.hourTicks)
        DrawText(cr, tick.label, s.left + s.width + 8, s.YHours(tick.value) - kLabel * 0.7, kLabel, kTextColour);
    for (const ChartTick& tick : s.timeTicks)
        DrawText(cr, tick.label, s.X(tick.value), s.top + s.height + 6, kLabel, kTextColour, Align::Centre);
    DrawText(cr, "充電量", s.left - 40, s.top - 28, kLabel, kLevelColour, Align::Left);
    DrawText(cr, "残り時間", s.left + s.width + 40, s.top - 28, kLabel, kEstimateColour, Align::Right);
    DrawText(cr, data.startClock ? "時刻" : "経過時間", s.left + s.width, s.top + s.height + 26, kLabel, kMutedColour,
             Align::Right);
}

void DrawTitleAndLegend(cairo_t* cr, const ChartData& data, const ChartScales& s) {
    // The subtitle starts 16 pixels after the title, wherever that ends, so it needs the width
    // measured here.
    const double titleWidth = DrawText(cr, data.title, s.left, 12, 18, kTextColour, Align::Left, true);
    if (!data.subtitle.empty()) DrawText(cr, data.subtitle, s.left + titleWidth + 16, 16, 13, kMutedColour);

    // Where the current legend entry starts. An entry's sample is drawn first, in the 20 pixels
    // from x, and then label() writes its text and moves x on, so the order within each pair
    // matters.
    double x = s.left;
    const double y = 44, mid = y + 9;
    constexpr double kSize = 13;
    // The text starts 26 pixels in and is followed by a gap of 18: a text 40 pixels wide moves x
    // on by 84.
    const auto label = [&](const char* text) { x += DrawText(cr, text, x + 26, y, kSize, kTextColour) + 26 + 18; };
    const auto line = [&](Colour c, bool dashed, double width) {
        SetColour(cr, c);
        cairo_set_line_width(cr, width);
        const double dash[] = {6, 4};
        cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
        cairo_move_to(cr, x, mid);
        cairo_line_to(cr, x + 20, mid);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    };
    SetColour(cr, kACColour);
    cairo_rectangle(cr, x, mid - 7, 20, 14);
    cairo_fill(cr);
    label("AC電源");
    line(kLevelColour, false, 2);
    label("充電量 (%)");
    line(kEstimateColour, false, 2);
    label("残り時間");
    line(kChargeColour, true, 2);
    label("満充電まで");
    SetColour(cr, kWarningColour);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, x + 10, mid - 8);
    cairo_line_to(cr, x + 10, mid + 8);
    cairo_stroke(cr);
    label("警告 (30/15/5分)");
    SetColour(cr, kSourceColour);
    cairo_move_to(cr, x + 10, mid - 5);
    cairo_line_to(cr, x + 15, mid + 4);
    cairo_line_to(cr, x + 5, mid + 4);
    cairo_close_path(cr);
    cairo_fill(cr);
    label("電源切替");
}

void Draw(cairo_t* cr, const ChartData& data, ChartSize size, std::optional<ChartWindow> window) {
    const ChartScales s = ComputeScales(data, size, window);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The saved state limits the clip to the series; the axes and the legend need the whole
    // surface.
    cairo_save(cr);
    cairo_rectangle(cr, s.left, s.top, s.width, s.height);
    cairo_clip(cr);
    DrawSeries(cr, data, s);
    cairo_restore(cr);
    DrawAxes(cr, data, s);
    DrawTitleAndLegend(cr, data, s);
}

// cairo delivers the output in pieces, through several calls, so each one is added to the string
// behind closure.
cairo_status_t AppendBytes(void* closure, const unsigned char* bytes, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
    return CAIRO_STATUS_SUCCESS;
}

// Enough for text between tags. Quotes are left as they are, so the result does not suit an
// attribute value.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// cairo writes text as outlines; the title and what the axes span go in as
// words too, for screen readers, search and programs.
void AddSvgDescription(std::string& svg, const ChartData& data, const ChartScales& s, std::size_t labels) {
    const std::size_t root = svg.find("<svg");
    // The elements go right behind the opening svg tag, as the first children of the root. If
    // there is no complete tag, the text is left unchanged.
    const std::size_t end = root == std::string::npos ? root : svg.find('>', root);
    if (end == std::string::npos) return;
    const std::string desc = (data.subtitle.empty() ? "" : data.subtitle + "; ") + "level 0-100 %; time " +
                             Format("%.4g", s.timeStart / 3600) + "-" + Format("%.4g", s.timeEnd / 3600) +
                             " h; time left 0-" + Format("%.4g", s.hoursMax) + " h; warnings " +
                             std::to_string(data.warnings.size()) + "; warning labels " + std::to_string(labels) +
                             "; source changes " + std::to_string(data.sourceChanges.size());
    svg.insert(end + 1, "\n<title>" + XmlEscaped(data.title) + "</title>\n<desc>" + XmlEscaped(desc) + "</desc>");
}

}  // namespace

// The margins are fixed and the plot takes the rest: 900 x 400 leaves 766 x 248. At least 10
// pixels remain each way, however small the picture.
ChartScales ComputeScales(const ChartData& data, ChartSize size, std::optional<ChartWindow> window) {
    ChartScales s;
    s.left = 70;
    s.top = 96;
    s.width = std::max(10.0, size.width - s.left - 64);
    s.height = std::max(10.0, size.height - s.top - 56);
    if (window) {
        s.timeStart = window->from;
        // The time range is at least a minute, with or without a window, which keeps the scale
        // from dividing by an empty span.
        s.timeEnd = std::max(window->to, window->from + 60);
    } else {
        s.timeEnd = std::max(data.endSeconds, 60.0);
    }
    // The estimate axis fits what the window shows.
    double longest = 0;
    for (std::size_t i = 0; i < data.estimate.size(); ++i) {
        const EstimateSample& e = data.estimate[i];
        const double until = i + 1 < data.estimate.size() ? data.estimate[i + 1].seconds : data.endSeconds;
        // An estimate counts if any part of the stretch it stands for falls inside the window,
        // even when it was made before the window opens.
        if (until < s.timeStart || e.seconds > s.timeEnd) continue;
        // On battery it counts down: what is left of it at the window's start.
        const double shown = e.charging ? e.remaining : e.remaining - std::max(0.0, s.timeStart - e.seconds);
        // Two hours left at second 0 count as one hour in a window that opens at 3600. A countdown
        // that ran out before the window comes out at zero or less and changes nothing.
        longest = std::max(longest, shown / 3600);
    }
    // Sets s.hoursMax as well, through its second parameter.
    s.hourTicks = HourTicks(longest, s.hoursMax);
    s.timeTicks = TimeTicks(data, s.timeStart, s.timeEnd, s.width);
    return s;
}

// Puts each label in the first row whose last label ends at least kWarningLabelGap before it. Just
// the end of each row is remembered, so the warnings must come in time order. Those outside the
// scales' time range get no label and are not counted in one.
std::vector<WarningLabel> PlaceWarningLabels(const std::vector<WarningMark>& warnings, const ChartScales& scales,
                                             const std::function<double(const std::string&)>& widthOf) {
    std::vector<WarningLabel> labels;
    std::array<double, kWarningLabelRows> rowEnd;
    // Far left of any position, so an empty row has room for whatever comes first.
    rowEnd.fill(-1e300);
    std::vector<int> minutes;  // of the last label, in the order they came
    for (const WarningMark& w : warnings) {
        if (w.seconds < scales.timeStart || w.seconds > scales.timeEnd) continue;
        // Three pixels to the right of the line that DrawSeries draws; the rounding and the 0.25
        // must stay the same in both places.
        const double x = std::round(scales.X(w.seconds)) + 0.25 + 3;
        const std::string own = std::to_string(w.minutes) + "分";
        const double width = widthOf(own);
        int row = 0;
        while (row < kWarningLabelRows && x < rowEnd[static_cast<std::size_t>(row)] + kWarningLabelGap)
            ++row;
        // The check for an empty list guards the call to back() in the other branch.
        if (row < kWarningLabelRows || labels.empty()) {
            row = std::min(row, kWarningLabelRows - 1);
            labels.push_back({x, row, width, own, 1});
            minutes = {w.minutes};
        } else {
            // No row has room: the label before counts it. It is the last
            // in its row, so growing it to the right overlaps nothing.
            WarningLabel& last = labels.back();
            ++last.warnings;
            if (std::find(minutes.begin(), minutes.end(), w.minutes) == minutes.end()) minutes.push_back(w.minutes);
            // Shows the first warning's minutes and how many more it stands for: when warnings at
            // 15 and 5 minutes join a label for 30, it reads "30分 +2".
            last.text = std::to_string(minutes.front()) + "分 +" + std::to_string(last.warnings - 1);
            last.width = widthOf(last.text);
        }
        const WarningLabel& placed = labels.back();
        // Runs for a grown label too, so that the next warning is tested against its new width.
        rowEnd[static_cast<std::size_t>(placed.row)] = placed.x + placed.width;
    }
    return labels;
}

// Gives true with the finished picture in bytes, or false with the reason in message; after a
// failure bytes may hold part of a picture and must not be used. Earlier content of bytes is
// dropped at the start.
bool RenderChart(const ChartData& data, ChartSize size, ChartFormat format, std::string& bytes, std::string& message,
                 std::optional<ChartWindow> window) {
    bytes.clear();
    cairo_surface_t* surface = nullptr;
    if (format == ChartFormat::Svg) {
        // The surface keeps the address of bytes and writes to it until it is finished, so the
        // string must stay where it is and is not complete before then.
        surface = cairo_svg_surface_create_for_stream(AppendBytes, &bytes, size.width, size.height);
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    } else {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    }
    cairo_t* cr = cairo_create(surface);
    Draw(cr, data, size, window);
    std::size_t labels = 0;
    if (format == ChartFormat::Svg) {
        const auto widthOf = [cr](const std::string& text) { return TextWidth(cr, text, kWarningLabelPixels); };
        // Done while the context still exists, because measuring text needs it.
        labels = PlaceWarningLabels(data.warnings, ComputeScales(data, size, window), widthOf).size();
    }
    // cairo keeps the first error in the context and ignores the drawing calls after it, so this
    // one check covers all of Draw. It must be read before the context is destroyed.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // A PNG is written from the finished pixels in one go, and not at all if the drawing failed.
    if (status == CAIRO_STATUS_SUCCESS && format == ChartFormat::Png)
        status = cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
    // Finishing writes out the rest of an SVG, so a write error may first show in the surface's
    // status afterwards. An earlier error is kept, as the first cause.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        message = std::string("cannot draw the chart: ") + cairo_status_to_string(status);
        return false;
    }
    // Has to wait until the surface is finished: inserting text while cairo was still appending
    // would work on half a document.
    if (format == ChartFormat::Svg) AddSvgDescription(bytes, data, ComputeScales(data, size, window), labels);
    return true;
}

}  // namespace kelvo
