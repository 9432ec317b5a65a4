// Text at the Win32 boundary: the program's UTF-8 to the UTF-16 of the wide
// calls and back, and the engine's ANSI bytes to what the system's ANSI
// calls expect.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace kelvo::win32
