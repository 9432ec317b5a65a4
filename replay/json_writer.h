// A small buffered writer for the JSON Lines output. It formats numbers
// itself and writes in large blocks, because a week of ticks is over a
// hundred megabytes of output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kelvo {

class JsonOut {
public:
    explicit JsonOut(std::FILE* out) : out_(out) { buffer_.reserve(kFlushAt + 4096); }
    ~JsonOut() { Flush(); }
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void Raw(std::string_view text) { buffer_.append(text); }
    void Raw(char c) { buffer_ += c; }
    void Int(std::int64_t value);
    void Bool(bool value) { Raw(value ? std::string_view("true") : std::string_view("false")); }
    // A JSON string; the text is UTF-8 and is passed through but for the
    // characters JSON requires escaped.
    void String(std::string_view utf8);
    // Single precision as C's %.9g prints it.
    void Float9g(float value);
    // Ends a line and writes the buffer out when it is large.
    void EndLine() {
        buffer_ += '\n';
        if (buffer_.size() >= kFlushAt) Flush();
    }
    void Flush();
    bool Failed() const { return failed_; }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    std::FILE* out_;
    std::string buffer_;
    bool failed_ = false;
    std::uint32_t lastFloatBits_ = 0;
    std::string lastFloatText_ = "0";
};

}  // namespace kelvo
