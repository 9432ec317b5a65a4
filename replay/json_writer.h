// A small buffered writer for the JSON Lines output. It formats numbers
// itself and writes in large blocks, because a week of ticks is over a
// hundred megabytes of output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class JsonOut {
public:
    explicit JsonOut(std::FILE* out) : out_(out), storage_(kBlock) {
        cur_ = storage_.data();
        end_ = cur_ + storage_.size();
    }
    ~JsonOut() { Flush(); }
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void Raw(std::string_view text) {
        Ensure(text.size());
        std::memcpy(cur_, text.data(), text.size());
        cur_ += text.size();
    }
    void Raw(char c) {
        Ensure(1);
        *cur_++ = c;
    }
    void Int(std::int64_t value);
    void Bool(bool value) { Raw(value ? std::string_view("true") : std::string_view("false")); }
    // A JSON string; the text is UTF-8 and is passed through but for the
    // characters JSON requires escaped.
    void String(std::string_view utf8);
    // Single precision as C's %.9g prints it.
    void Float9g(float value);
    // Ends a line and writes the buffer out when it is nearly full.
    void EndLine() {
        Raw('\n');
        if (static_cast<std::size_t>(end_ - cur_) < kLineRoom) Flush();
    }
    void Flush();
    bool Failed() const { return failed_; }

private:
    static constexpr std::size_t kBlock = 1 << 17;
    static constexpr std::size_t kLineRoom = 4096;

    void Ensure(std::size_t n) {
        if (static_cast<std::size_t>(end_ - cur_) < n) Grow(n);
    }
    void Grow(std::size_t n);

    std::FILE* out_;
    std::vector<char> storage_;
    char* cur_;
    char* end_;
    bool failed_ = false;
    std::uint32_t lastFloatBits_ = 0;
    std::string lastFloatText_ = "0";
};

}  // namespace kelvo
