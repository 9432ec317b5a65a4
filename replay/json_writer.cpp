/*
 * Appends JSON text at cur_ in one growing buffer. Every append first reserves its worst case
 * through Ensure, which calls Grow when room is short, and Flush hands the text to the stream.
 * After a failed write Flush discards text, so callers may keep appending.
 */
#include "replay/json_writer.h"

#include <charconv>

namespace kelvo {

void JsonOut::Grow(std::size_t n) {
    // Flushing first leaves nothing pending, so cur_ can restart at the front of storage that
    // resize may have moved.
    Flush();
    if (storage_.size() < n) {
        storage_.resize(n);
        cur_ = storage_.data();
        end_ = cur_ + storage_.size();
    }
}

void JsonOut::Int(std::int64_t value) {
    Ensure(24);
    cur_ = std::to_chars(cur_, cur_ + 24, value).ptr;
}

void JsonOut::String(std::string_view utf8) {
    Ensure(utf8.size() * 6 + 2);  // every byte escaped at worst
    *cur_++ = '"';
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            *cur_++ = '\\';
            *cur_++ = ch;
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            std::memcpy(cur_, "\\u00", 4);
            cur_[4] = hex[c >> 4];
            cur_[5] = hex[c & 15];
            cur_ += 6;
        } else {
            *cur_++ = ch;
        }
    }
    *cur_++ = '"';
}

void JsonOut::Float9g(float value) {
    // Rates change only at change points, so the last text is kept.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Comparing bits tells -0 from 0 and lets a NaN match itself.
    if (bits != lastFloatBits_) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
        lastFloatText_.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        lastFloatBits_ = bits;
    }
    Raw(lastFloatText_);
}

void JsonOut::Flush() {
    const std::size_t size = static_cast<std::size_t>(cur_ - storage_.data());
    cur_ = storage_.data();
    if (size == 0 || failed_) return;
    if (std::fwrite(storage_.data(), 1, size, out_) != size || std::fflush(out_) != 0) failed_ = true;
}

}  // namespace kelvo
