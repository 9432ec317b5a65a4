// What the tray shows: the minute code and the tip text.
#pragma once

#include <cstdint>
#include <string>

#include "core/monitor_state.h"

namespace kelvo {

constexpr std::int16_t kMinutesNoEstimate = -1;
constexpr std::int16_t kMinutesACPower = -2;

std::int16_t RemainingMinutes(const MonitorState& s);
std::string PercentText(const MonitorState& s);
std::string TimeText(std::int32_t seconds);
std::string StatusText(const MonitorState& s);

// The same texts written into a caller's buffer, so the tick allocates
// nothing once the buffer has grown.
void AppendPercentText(const MonitorState& s, std::string& out);
void AppendTimeText(std::int32_t seconds, std::string& out);
void StatusText(const MonitorState& s, std::string& out);

}  // namespace kelvo
