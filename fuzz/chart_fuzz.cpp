// kelvo-chart's readers (logs, traces, kelvo-replay's output) on any bytes:
// a refusal names a line that exists, in one printable line of text; an
// accepted input gives series that run forward in time within the chart,
// and axes with a handful of ticks.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/chart_data.h"
#include "chart/chart_draw.h"
#include "fuzz/fuzz_check.h"
#include "warn/warning_table.h"

namespace {

bool OneLine(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return !s.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kelvo::ChartReadOptions options;
    // The length picks the code page a log is read in, or none.
    if (size % 3 != 0) options.codePage = size % 3 == 1 ? kelvo::CodePage::Cp932 : kelvo::CodePage::Utf8;
    kelvo::ChartData chart;
    kelvo::ChartError error;
    if (!kelvo::ReadChartInput(text, "in", options, chart, error)) {
        KELVO_FUZZ_CHECK(error.line <= kelvo::fuzz::Lines(text).size() + 1);
        KELVO_FUZZ_CHECK(OneLine(error.message));
        return 0;
    }
    const double end = chart.endSeconds;
    KELVO_FUZZ_CHECK(std::isfinite(end) && end >= 0);
    const auto inChart = [end](double t, double& last) {
        const bool ok = std::isfinite(t) && t >= last && t <= end;
        last = t;
        return ok;
    };
    double last = 0;
    for (const kelvo::LevelSample& l : chart.level)
        KELVO_FUZZ_CHECK(inChart(l.seconds, last));
    last = 0;
    double longest = 0;
    for (const kelvo::EstimateSample& e : chart.estimate) {
        KELVO_FUZZ_CHECK(inChart(e.seconds, last));
        KELVO_FUZZ_CHECK(std::isfinite(e.remaining) && e.remaining >= 0);
        longest = std::max(longest, e.remaining);
    }
    last = 0;
    for (const kelvo::Span& s : chart.ac) {
        KELVO_FUZZ_CHECK(inChart(s.from, last));
        KELVO_FUZZ_CHECK(inChart(s.to, last));
    }
    last = 0;
    for (const kelvo::WarningMark& w : chart.warnings) {
        KELVO_FUZZ_CHECK(inChart(w.seconds, last));
        KELVO_FUZZ_CHECK(std::any_of(kelvo::kWarnings.begin(), kelvo::kWarnings.end(),
                                     [&](const kelvo::Warning& given) { return given.fireAt / 60 == w.minutes; }));
    }
    last = 0;
    for (double t : chart.sourceChanges)
        KELVO_FUZZ_CHECK(inChart(t, last));

    const kelvo::ChartScales scales = kelvo::ComputeScales(chart, {1200, 600});
    KELVO_FUZZ_CHECK(scales.timeEnd >= end && scales.hoursMax > 0 && scales.hoursMax * 3600 >= longest);
    KELVO_FUZZ_CHECK(!scales.timeTicks.empty() && scales.timeTicks.size() <= 40);
    KELVO_FUZZ_CHECK(scales.hourTicks.size() >= 2 && scales.hourTicks.size() <= 7);

    // Warning labels never overlap in their row, and stand for every warning.
    const auto widthOf = [](const std::string& text) { return 7.0 * static_cast<double>(text.size()); };
    const std::vector<kelvo::WarningLabel> labels = kelvo::PlaceWarningLabels(chart.warnings, scales, widthOf);
    std::size_t counted = 0;
    std::array<double, kelvo::kWarningLabelRows> rowEnd;
    rowEnd.fill(-1e300);
    for (const kelvo::WarningLabel& label : labels) {
        KELVO_FUZZ_CHECK(label.row >= 0 && label.row < kelvo::kWarningLabelRows);
        double& end = rowEnd[static_cast<std::size_t>(label.row)];
        KELVO_FUZZ_CHECK(label.x >= end + kelvo::kWarningLabelGap);
        end = label.x + label.width;
        counted += label.warnings;
    }
    KELVO_FUZZ_CHECK(counted == chart.warnings.size());
    return 0;
}
