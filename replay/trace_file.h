// A trace read from a file or standard input ("-") and checked whole.
#pragma once

#include <string>
#include <vector>

#include "replay/trace.h"

namespace kelvo {

// False with a message ("NAME:LINE: what is wrong", or "cannot read NAME:
// why") when the trace cannot be read or a line does not fit.
bool LoadTrace(const std::string& path, std::vector<TraceTick>& ticks, std::string& message);

}  // namespace kelvo
