// The monitor: its state, the main form's tray fields, and the one-second
// tick that drives everything.
#pragma once

#include <cstdint>
#include <string>

#include "core/monitor_state.h"
#include "platform/platform.h"
#include "tray/tray_icons.h"

namespace kelvo {

inline constexpr const char* kDefaultLogFile = "KELVO.LOG";
inline constexpr const char* kDefaultLogMemo = "ログの１行目に出力";

// Everything that lives for the whole run: the platform it runs on, the
// monitor state and the icon records the main form keeps.
struct Engine {
    explicit Engine(Platform& p) : platform(p) {}
    Platform& platform;
    MonitorState state;
    TrayIconFields tray;
};

enum class TickPath { None, Source, Point, Countdown };
const char* TickPathName(TickPath path);  // "none", "source", "point", "countdown"

// What a tick handed to ChangeIcon, for tools that report it.
struct TickReport {
    TickPath path = TickPath::None;
    bool changeIconCalled = false;
    std::int16_t minutes = 0;
    std::string tip;  // reused from tick to tick
};

// Reads the settings and resets the history; called once at start-up.
void InitMonitor(Engine& engine);

// The Timeup timer of the main form, once a second.
TickPath Tick(Engine& engine);
void Tick(Engine& engine, TickReport& report);

// Clock seconds rounded to a whole second, a half going to the even one.
std::int32_t RoundClock(double seconds);

}  // namespace kelvo
