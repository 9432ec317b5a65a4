// Text held whole, a line at a time: the trace parser and kelvo-chart's
// readers split it the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo {

// A line of CR LF text without its CR.
inline std::string_view WithoutCR(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// One line of text from what may be several: each line break (CR LF, CR
// or LF) becomes one space. A single-line box takes a pasted text so, and a
// line of a file never breaks inside a field.
inline std::string LineBreaksAsSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the LF makes the space
        out += c == '\r' || c == '\n' ? ' ' : c;
    }
    return out;
}

// Each line without its LF, numbered from 1; a last line without an LF is
// a line, an LF at the very end starts none.
class TextLines {
public:
    explicit TextLines(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++number_;
        return true;
    }
    // The same for text that may have CR LF ends: the CR dropped too.
    bool NextWithoutCR(std::string_view& line) {
        if (!Next(line)) return false;
        line = WithoutCR(line);
        return true;
    }
    std::size_t Number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

}  // namespace kelvo
