// kelvo-chart's picture, drawn with cairo and pango as PNG or SVG.
#pragma once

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

// Where the plot sits and what its axes span; exposed for tests.
struct ChartScales {
    double left = 0, top = 0, width = 0, height = 0;  // the plot frame, pixels
    double timeEnd = 0;                               // seconds at the right edge (the left edge is 0)
    double hoursMax = 0;                              // hours at the top of the estimate axis
    std::vector<ChartTick> timeTicks;
    std::vector<ChartTick> hourTicks;
    double X(double seconds) const { return left + width * seconds / timeEnd; }
    double YPercent(double percent) const { return top + height * (1 - percent / 100); }
    double YHours(double hours) const { return top + height * (1 - hours / hoursMax); }
};

ChartScales ComputeScales(const ChartData& data, ChartSize size);

// The whole file's bytes; false with a message when cairo fails.
bool RenderChart(const ChartData& data, ChartSize size, ChartFormat format, std::string& bytes, std::string& message);

}  // namespace kelvo
