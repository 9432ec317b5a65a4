// kelvo-chart's readers (logs, traces, kelvo-replay's output) on any bytes:
// a refusal names a line that exists, in one printable line of text; an
// accepted input gives series that run forward in time within the chart,
// and axes with a handful of ticks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/chart_data.h"
#include "chart/chart_draw.h"
#include "fuzz/fuzz_check.h"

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
        KELVO_FUZZ_CHECK(w.minutes == 30 || w.minutes == 15 || w.minutes == 5);
    }
    last = 0;
    for (double t : chart.sourceChanges)
        KELVO_FUZZ_CHECK(inChart(t, last));

    const kelvo::ChartScales scales = kelvo::ComputeScales(chart, {1200, 600});
    KELVO_FUZZ_CHECK(scales.timeEnd >= end && scales.hoursMax > 0 && scales.hoursMax * 3600 >= longest);
    KELVO_FUZZ_CHECK(!scales.timeTicks.empty() && scales.timeTicks.size() <= 40);
    KELVO_FUZZ_CHECK(scales.hourTicks.size() >= 2 && scales.hourTicks.size() <= 7);
    return 0;
}
