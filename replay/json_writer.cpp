#include "replay/json_writer.h"

#include <charconv>
#include <cstring>

namespace kelvo {

void JsonOut::Int(std::int64_t value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    buffer_.append(buf, r.ptr);
}

void JsonOut::String(std::string_view utf8) {
    buffer_ += '"';
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            buffer_ += '\\';
            buffer_ += ch;
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            buffer_ += "\\u00";
            buffer_ += hex[c >> 4];
            buffer_ += hex[c & 15];
        } else {
            buffer_ += ch;
        }
    }
    buffer_ += '"';
}

void JsonOut::Float9g(float value) {
    // Rates change only at change points, so the last text is kept.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits != lastFloatBits_) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
        lastFloatText_.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        lastFloatBits_ = bits;
    }
    buffer_ += lastFloatText_;
}

void JsonOut::Flush() {
    if (buffer_.empty()) return;
    if (!failed_ && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
    buffer_.clear();
    if (!failed_ && std::fflush(out_) != 0) failed_ = true;
}

}  // namespace kelvo
