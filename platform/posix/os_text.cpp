#include "platform/os_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

#include "platform/codepage_bytes.h"

namespace kelvo::os {

namespace {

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

CodePage SystemCodePage() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr) return CodePage::Utf8;
    CodePage cp = CodePage::Utf8;
    return ParseCodePageName(codeset, cp) ? cp : CodePage::Utf8;
}

std::string Cp932FromUtf8(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8", true, "?"); }

std::string Utf8FromCp932(std::string_view cp932) { return Convert(cp932, "UTF-8", "CP932", false, "\xEF\xBF\xBD"); }

}  // namespace kelvo::os
