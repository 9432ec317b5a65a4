// Text inside the program is UTF-8. What goes to the desktop or into files
// is in the "ANSI" code page: the locale's codeset (on Windows the system's
// ANSI code page), which on a Japanese system is CP932 and everywhere else
// is taken as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

enum class CodePage { Utf8, Cp932 };

// The code page of the current LC_CTYPE locale (call setlocale first); on
// Windows, GetACP().
CodePage LocaleCodePage();

// "cp932", "shift_jis", "sjis", "utf-8", "utf8" (any case); false otherwise.
bool ParseCodePageName(std::string_view name, CodePage& out);
const char* CodePageName(CodePage cp);

// UTF-8 to the code page. A character the code page cannot hold, or a byte
// that is not valid UTF-8, becomes '?', as the original platform does.
std::string ToAnsi(std::string_view utf8, CodePage cp);
// The code page back to UTF-8; undecodable bytes become U+FFFD.
std::string FromAnsi(std::string_view ansi, CodePage cp);

// The longest prefix of `ansi` of at most `maxBytes` bytes that ends on a
// character boundary of the code page.
std::size_t AnsiPrefixLength(std::string_view ansi, std::size_t maxBytes, CodePage cp);

}  // namespace kelvo
