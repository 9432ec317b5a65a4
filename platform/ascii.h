// ASCII-only text helpers: settings keys, code-page names and stored values
// are compared and trimmed the same way whatever the locale.
#pragma once

#include <string_view>

namespace kelvo {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The text without any of `front` at its start and any of `back` at its end.
inline std::string_view TrimAscii(std::string_view s, std::string_view front, std::string_view back) {
    while (!s.empty() && front.find(s.front()) != std::string_view::npos)
        s.remove_prefix(1);
    while (!s.empty() && back.find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

inline constexpr std::string_view kAsciiSpace = " \t\r\n\v\f";
inline constexpr std::string_view kBlanks = " \t";

inline std::string_view TrimAsciiSpace(std::string_view s) { return TrimAscii(s, kAsciiSpace, kAsciiSpace); }
// Spaces and tabs only.
inline std::string_view TrimBlanks(std::string_view s) { return TrimAscii(s, kBlanks, kBlanks); }
inline bool IsBlank(std::string_view s) { return TrimBlanks(s).empty(); }

}  // namespace kelvo
