// The measurement log: a settings line, a heading line, then one data line
// per change point, each written by opening, appending and closing the file.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

struct Engine;

// The second line's four headings: power source, elapsed seconds, percent,
// seconds per percent. Readers of the log find its code page by them.
inline constexpr std::array<const char*, 4> kLogHeadings{"電源", "通算時間", "充電量", "放電率"};

// Replaces the file with the two head lines and switches logging on.
// Returns 0, or the error number of the last step that failed.
std::int16_t StartLog(Engine& engine);
void WriteLog(Engine& engine);
void StopLog(Engine& engine);

}  // namespace kelvo
