#include "platform/codepage.h"

#include "platform/ascii.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <string>

namespace kelvo {

namespace {

bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    const auto c1 = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    if (n == 3 && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))) return 0;  // overlong, surrogate
    if (n == 4 && ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90))) return 0;
    return n;
}

// Clean UTF-8: every invalid byte replaced by `bad`.
std::string SanitizeUtf8(std::string_view s, std::string_view bad) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            out += bad;
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// iconv one way, replacing what does not convert. The input is stepped one
// source character at a time only after a failure, so clean text goes
// through in a single call.
std::string Convert(std::string_view in, const char* to, const char* from, bool fromUtf8,
                    std::string_view replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (srcLeft > 0) {
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            const std::size_t used = static_cast<std::size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: skip one source character and put the
        // replacement in its place.
        std::size_t skip = 1;
        if (fromUtf8) {
            const std::size_t n = Utf8SequenceLength(std::string_view(src, srcLeft), 0);
            skip = n == 0 ? 1 : n;
        } else if (IsCp932Lead(static_cast<unsigned char>(*src)) && srcLeft >= 2) {
            skip = 2;
        }
        src += skip;
        srcLeft -= skip;
        if (dstLeft < replacement.size()) {
            const std::size_t used = static_cast<std::size_t>(dst - out.data());
            out.resize(out.size() * 2 + replacement.size());
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        for (char c : replacement) {
            *dst++ = c;
            --dstLeft;
        }
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    iconv_close(cd);
    return out;
}

}  // namespace

CodePage LocaleCodePage() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr) return CodePage::Utf8;
    CodePage cp = CodePage::Utf8;
    return ParseCodePageName(codeset, cp) ? cp : CodePage::Utf8;
}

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
    return false;
}

const char* CodePageName(CodePage cp) { return cp == CodePage::Cp932 ? "cp932" : "utf-8"; }

std::string ToAnsi(std::string_view utf8, CodePage cp) {
    if (cp == CodePage::Utf8) return SanitizeUtf8(utf8, "?");
    if (IsAscii(utf8)) return std::string(utf8);
    return Convert(utf8, "CP932", "UTF-8", true, "?");
}

std::string FromAnsi(std::string_view ansi, CodePage cp) {
    if (cp == CodePage::Utf8) return SanitizeUtf8(ansi, "\xEF\xBF\xBD");
    if (IsAscii(ansi)) return std::string(ansi);
    return Convert(ansi, "UTF-8", "CP932", false, "\xEF\xBF\xBD");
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
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

}  // namespace kelvo
