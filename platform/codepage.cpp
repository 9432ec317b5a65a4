/*
 * Converts text between UTF-8 and the code page used outside the program, and cuts encoded text
 * without splitting a character. In either direction UTF-8 is only cleaned, pure ASCII is copied,
 * and other CP932 text goes to the system's converter. No state is kept between calls.
 */
#include "platform/codepage.h"

#include "platform/ascii.h"
#include "platform/codepage_bytes.h"
#include "platform/os_text.h"

#include <string>

namespace kelvo {

namespace {

// Clean UTF-8: every invalid byte replaced by `bad`.
std::string SanitizeUtf8(std::string_view s, std::string_view bad) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            out += bad;
            // Only one byte is given up, so a good character right after a broken sequence
            // survives: the bytes E3 41 give `bad` and then A.
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace

CodePage LocaleCodePage() { return os::SystemCodePage(); }

bool ParseCodePageName(std::string_view name, CodePage& out) {
    for (const char* n : {"cp932", "shift_jis", "sjis", "shift-jis", "windows-31j", "ms932"})
        if (EqualsIgnoreAsciiCase(name, n)) {
            out = CodePage::Cp932;
            return true;
        }
    for (const char* n : {"utf-8", "utf8"})
        if (EqualsIgnoreAsciiCase(name, n)) {
            out = CodePage::Utf8;
            return true;
        }
    // `out` still holds what the caller put there.
    return false;
}

const char* CodePageName(CodePage cp) { return cp == CodePage::Cp932 ? "cp932" : "utf-8"; }

std::string ToAnsi(std::string_view utf8, CodePage cp) {
    if (cp == CodePage::Utf8) return SanitizeUtf8(utf8, "?");
    if (IsAscii(utf8)) return std::string(utf8);
    return os::Cp932FromUtf8(utf8);
}

std::string FromAnsi(std::string_view ansi, CodePage cp) {
    if (cp == CodePage::Utf8) return SanitizeUtf8(ansi, "\xEF\xBF\xBD");
    if (IsAscii(ansi)) return std::string(ansi);
    return os::Utf8FromCp932(ansi);
}

std::size_t AnsiPrefixLength(std::string_view ansi, std::size_t maxBytes, CodePage cp) {
    if (ansi.size() <= maxBytes) return ansi.size();
    std::size_t i = 0;
    while (i < ansi.size()) {
        std::size_t n = 1;
        if (cp == CodePage::Cp932) {
            n = IsCp932Lead(static_cast<unsigned char>(ansi[i])) ? 2 : 1;
        } else {
            n = Utf8SequenceLength(ansi, i);
            if (n == 0) n = 1;
        }
        // With maxBytes 3 and two double-byte characters, i reaches 2, then 2 + 2 > 3 ends the
        // loop. A lone lead byte at the end stops here too, since maxBytes is below the size.
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

}  // namespace kelvo
