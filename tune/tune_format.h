// kelvo-tune's output: an aligned table for people, JSON for programs.
#pragma once

#include <string>

#include "tune/tune.h"

namespace kelvo {

std::string TuneTable(const TuneReport& report, const std::string& traceName);
// The last line of the table: the best pair against the current one.
std::string TuneVerdict(const TuneReport& report);
std::string TuneJson(const TuneReport& report, const std::string& traceName);

}  // namespace kelvo
