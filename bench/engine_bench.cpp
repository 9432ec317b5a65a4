// The engine's hot paths and a week of replay. Compare the figures with
// each other (the ratios are what matter), not with a fixed budget.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/week_trace.h"
#include "core/estimator.h"
#include "core/monitor.h"
#include "core/status_text.h"
#include "platform/recording/recording_platform.h"
#include "replay/replay.h"
#include "tune/tune.h"

namespace kelvo {
namespace {

// An engine on battery with a running estimate.
struct Running {
    RecordingPlatform platform;
    Engine engine{platform};
    TickReport report;
    float clock = 1000;

    Running() {
        InitMonitor(engine);
        DisplayIcon(engine);
        for (int p = 90; p >= 83; --p)
            Feed(0, static_cast<std::uint8_t>(p), 100);
    }
    void Feed(std::uint8_t ac, std::uint8_t percent, float seconds) {
        platform.SetPower(ac, percent);
        platform.SetClock(clock);
        Tick(engine, report);
        clock += seconds;
        platform.ClearRecords();
    }
};

// The yardstick the other figures are read against: one power-status read
// and one clock read on the recording platform, the least a tick can do.
void BM_BaselineReadPowerAndClock(benchmark::State& state) {
    Running r;
    SYSTEM_POWER_STATUS status;
    for (auto _ : state) {
        r.platform.GetSystemPowerStatus(status);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(r.platform.Timer());
    }
}
BENCHMARK(BM_BaselineReadPowerAndClock);

void BM_TickCountdown(benchmark::State& state) {
    Running r;
    r.platform.SetPower(0, 83);
    for (auto _ : state) {
        if (r.engine.state.Remaining < 10) r.engine.state.Remaining = 8000;
        Tick(r.engine, r.report);
        r.platform.notifies.clear();
        r.platform.calls.clear();
    }
}
BENCHMARK(BM_TickCountdown);

void BM_TickNone(benchmark::State& state) {
    Running r;
    r.engine.state.Remaining = 0;
    r.platform.SetPower(0, 83);
    for (auto _ : state)
        Tick(r.engine, r.report);
}
BENCHMARK(BM_TickNone);

void BM_TickPoint(benchmark::State& state) {
    Running r;
    std::uint8_t percent = 83;
    for (auto _ : state) {
        percent = percent == 10 ? 83 : static_cast<std::uint8_t>(percent - 1);
        r.platform.SetPower(0, percent);
        r.platform.SetClock(r.clock += 120);
        if (r.clock > 86000) r.clock = 0;
        Tick(r.engine, r.report);
        r.platform.ClearRecords();
    }
}
BENCHMARK(BM_TickPoint);

void BM_TickSource(benchmark::State& state) {
    Running r;
    std::uint8_t ac = 0;
    for (auto _ : state) {
        ac ^= 1;
        r.platform.SetPower(ac, 83);
        Tick(r.engine, r.report);
        r.platform.ClearRecords();
    }
}
BENCHMARK(BM_TickSource);

void BM_ChangeIconSuppressed(benchmark::State& state) {
    Running r;
    const std::int16_t n = r.engine.tray.LastMinutes;
    const std::string tip = r.engine.tray.LastTip;
    for (auto _ : state)
        ChangeIcon(r.engine, n, tip);
}
BENCHMARK(BM_ChangeIconSuppressed);

void BM_ChangeIconSent(benchmark::State& state) {
    Running r;
    const std::string tips[2] = {"０：３５(84%)", "０：３４(84%)"};
    int i = 0;
    for (auto _ : state) {
        i ^= 1;
        ChangeIcon(r.engine, static_cast<std::int16_t>(34 + i), tips[i]);
        r.platform.notifies.clear();
        r.platform.calls.clear();
    }
}
BENCHMARK(BM_ChangeIconSent);

void BM_StatusText(benchmark::State& state) {
    Running r;
    std::string out;
    for (auto _ : state) {
        StatusText(r.engine.state, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StatusText);

void BM_EstimateRemainingFullHistory(benchmark::State& state) {
    Running r;
    MonitorState s = r.engine.state;
    for (auto _ : state) {
        EstimateRemaining(s);
        benchmark::DoNotOptimize(s.Remaining);
    }
}
BENCHMARK(BM_EstimateRemainingFullHistory);

void BM_ReplayWeekToDevNull(benchmark::State& state) {
    const std::vector<TraceTick> week = WeekTrace();
    std::FILE* devNull = std::fopen("/dev/null", "w");
    ReplayOptions options;
    options.settings[SettingIndex("Talk")] = kTrue;
    options.settings[SettingIndex("Window")] = kTrue;
    for (auto _ : state)
        RunReplay(options, week, devNull);
    std::fclose(devNull);
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(week.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplayWeekToDevNull)->Unit(benchmark::kMillisecond);

// kelvo-tune's whole work over the same week: every pair the settings
// dialog offers, each a replay, measured against the trace's truth. Read it
// against the single replay above.
void BM_TuneWeekAllPairs(benchmark::State& state) {
    const std::vector<TraceTick> week = WeekTrace();
    TuneOptions options;
    options.reserve = 5;  // the week runs down to 5% every day
    TuneReport report;
    std::string error;
    for (auto _ : state) {
        if (!RunTune(week, options, report, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(report.pairs.data());
    }
    state.counters["pairs"] = static_cast<double>(report.pairs.size());
}
BENCHMARK(BM_TuneWeekAllPairs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo

BENCHMARK_MAIN();
