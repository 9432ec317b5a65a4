// The system's side of the code pages: which one the user's setting names,
// and the CP932 conversion, one implementation per operating system
// (platform/posix/, platform/win32/).
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace kelvo::os {

// The ANSI code page of this process: the locale's codeset on POSIX
// (after setlocale), GetACP() on Windows. Anything but CP932 counts as UTF-8.
CodePage SystemCodePage();

// UTF-8 to CP932: a character CP932 lacks, or a byte that is not UTF-8,
// becomes '?'.
std::string Cp932FromUtf8(std::string_view utf8);
// CP932 to UTF-8: bytes that do not decode become U+FFFD.
std::string Utf8FromCp932(std::string_view cp932);

}  // namespace kelvo::os
