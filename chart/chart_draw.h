// kelvo-chart's picture, drawn with cairo and pango as PNG or SVG.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_data.h"

namespace kelvo {

enum class ChartFormat { Png, Svg };

struct ChartSize {
    int width = 1200;
    int height = 600;
};

struct ChartTick {
    double value;  // seconds on the time axis, hours on the estimate axis
    std::string label;
};

// The part of the time line drawn, in seconds on it; the whole record when
// not given.
struct ChartWindow {
    double from = 0;
    double to = 0;
};

// Where the plot sits and what its axes span; exposed for tests.
struct ChartScales {
    double left = 0, top = 0, width = 0, height = 0;  // the plot frame, pixels
    double timeStart = 0;                             // seconds at the left edge
    double timeEnd = 0;                               // seconds at the right edge
    double hoursMax = 0;                              // hours at the top of the estimate axis
    std::vector<ChartTick> timeTicks;
    std::vector<ChartTick> hourTicks;
    double X(double seconds) const { return left + width * (seconds - timeStart) / (timeEnd - timeStart); }
    double YPercent(double percent) const { return top + height * (1 - percent / 100); }
    double YHours(double hours) const { return top + height * (1 - hours / hoursMax); }
};

ChartScales ComputeScales(const ChartData& data, ChartSize size, std::optional<ChartWindow> window = std::nullopt);

// A warning label over the plot: at the mark of the first warning of its
// cluster, in one of a few rows, naming its minutes and counting the
// warnings too close behind it to have a label of their own ("30分 +2").
struct WarningLabel {
    double x = 0;  // where the text starts
    int row = 0;
    double width = 0;
    std::string text;
    std::size_t warnings = 1;  // the marks it stands for
};
inline constexpr int kWarningLabelRows = 3;
inline constexpr double kWarningLabelGap = 6;  // pixels between labels in a row

// Labels for the warnings within the window, none overlapping another in
// its row; `widthOf` measures a text in pixels.
std::vector<WarningLabel> PlaceWarningLabels(const std::vector<WarningMark>& warnings, const ChartScales& scales,
                                             const std::function<double(const std::string&)>& widthOf);

// The whole file's bytes; false with a message when cairo fails.
bool RenderChart(const ChartData& data, ChartSize size, ChartFormat format, std::string& bytes, std::string& message,
                 std::optional<ChartWindow> window = std::nullopt);

}  // namespace kelvo
