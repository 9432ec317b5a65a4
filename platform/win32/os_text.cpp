#include "platform/os_text.h"

#include <windows.h>

#include "platform/codepage_bytes.h"
#include "platform/win32/win32_text.h"

namespace kelvo::os {

namespace {

constexpr UINT kCp932 = 932;
constexpr wchar_t kReplacement = 0xFFFD;

// UTF-8 to UTF-16 by hand, so that each bad byte and each character beyond
// the 16-bit range (which CP932 cannot hold) gives exactly one '?'.
std::wstring WideForCp932(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceLength(s, i);
        const auto c = static_cast<unsigned char>(s[i]);
        if (n == 0 || n == 4) {
            out += L'?';
            i += n == 0 ? 1 : n;
            continue;
        }
        unsigned int cp = n == 1 ? c : n == 2 ? (c & 0x1F) : (c & 0x0F);
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += static_cast<wchar_t>(cp);
        i += n;
    }
    return out;
}

// One CP932 character of one or two bytes, or nothing when it does not decode.
bool DecodeCp932(const char* bytes, int length, wchar_t& out) {
    wchar_t wide[2];
    const int n = ::MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (n != 1) return false;
    out = wide[0];
    return true;
}

}  // namespace

CodePage SystemCodePage() { return ::GetACP() == kCp932 ? CodePage::Cp932 : CodePage::Utf8; }

std::string Cp932FromUtf8(std::string_view utf8) {
    const std::wstring wide = WideForCp932(utf8);
    if (wide.empty()) return {};
    // No best fit: a character CP932 lacks becomes '?', not a look-alike.
    const int size = ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, "?", nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                          "?", nullptr);
    return out;
}

std::string Utf8FromCp932(std::string_view cp932) {
    std::wstring wide;
    wide.reserve(cp932.size());
    for (std::size_t i = 0; i < cp932.size();) {
        const auto c = static_cast<unsigned char>(cp932[i]);
        if (c < 0x80) {
            wide += static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        const int length = IsCp932Lead(c) && i + 1 < cp932.size() ? 2 : 1;
        wchar_t decoded = 0;
        if (IsCp932Lead(c) && length == 1) {
            wide += kReplacement;  // a lead byte at the end
        } else {
            wide += DecodeCp932(cp932.data() + i, length, decoded) ? decoded : kReplacement;
        }
        i += static_cast<std::size_t>(length);
    }
    return win32::Utf8(wide);
}

}  // namespace kelvo::os
