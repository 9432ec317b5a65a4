// The measurement log: a settings line, a heading line, then one data line
// per change point, each written by opening, appending and closing the file.
#pragma once

#include <cstdint>

namespace kelvo {

struct Engine;

// Replaces the file with the two head lines and switches logging on.
// Returns 0, or the error number of the last step that failed.
std::int16_t StartLog(Engine& engine);
void WriteLog(Engine& engine);
void StopLog(Engine& engine);

}  // namespace kelvo
