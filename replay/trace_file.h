// A trace read from a file or standard input ("-") and checked whole.
#pragma once

#include <string>
#include <vector>

#include "replay/trace.h"

namespace kelvo {

// The whole of a file, or of standard input for "-". False with a message
// ("cannot read NAME: why") when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& message);

// False with a message ("NAME:LINE: what is wrong", or "cannot read NAME:
// why") when the trace cannot be read or a line does not fit.
bool LoadTrace(const std::string& path, std::vector<TraceTick>& ticks, std::string& message);

}  // namespace kelvo
