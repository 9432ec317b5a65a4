// Stored settings text: the conversions of values to fields against the
// rules they follow, and the INI store's lookup and update against each
// other (an update is read back, touches no other key, loses no line and
// is not repeated by a second update).
//
// Input: five lines (section, key, value, a second section and key), then
// the INI text. The conversions also run on every line of the input.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/ini_store.h"
#include "settings/settings.h"

namespace {

using kelvo::fuzz::Lines;

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// [+-]digits, in -32768..32767.
std::optional<std::int16_t> ExpectedNumber(std::string_view text) {
    text = TrimSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(value * 10 + (c - '0'), 100000L);
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// True or False in any case, or a decimal number: true when not zero.
std::optional<kelvo::Bool16> ExpectedBoolean(std::string_view text) {
    text = TrimSpace(text);
    const std::string word = Lower(text);
    if (word == "true") return kelvo::kTrue;
    if (word == "false") return kelvo::kFalse;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    bool digit = false, point = false, nonZero = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
            nonZero = nonZero || c != '0';
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    return nonZero ? kelvo::kTrue : kelvo::kFalse;
}

void CheckConversions(std::string_view text) {
    KELVO_FUZZ_CHECK(kelvo::ParseSettingNumber(text) == ExpectedNumber(text));
    KELVO_FUZZ_CHECK(kelvo::ParseSettingBoolean(text) == ExpectedBoolean(text));
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Names and values as the program stores them: one line, no blanks around.
bool Plain(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos && (s.empty() || (!Blank(s.front()) && !Blank(s.back())));
}
bool GoodSection(std::string_view s) { return !s.empty() && Plain(s) && s.find(']') == std::string_view::npos; }
bool GoodKey(std::string_view s) {
    return !s.empty() && Plain(s) && s.find('=') == std::string_view::npos && s.front() != '[' && s.front() != ';' &&
           s.front() != '#';
}

std::vector<std::string> SortedLines(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : Lines(text))
        out.emplace_back(line);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckConversions(input);
    const std::vector<std::string_view> lines = Lines(input);
    for (std::string_view line : lines)
        CheckConversions(line);
    if (lines.size() < 5) return 0;

    const std::string_view section = lines[0], key = lines[1], value = lines[2];
    const std::string_view otherSection = lines[3], otherKey = lines[4];
    std::size_t skip = 0;
    for (int i = 0; i < 5; ++i)
        skip += lines[static_cast<std::size_t>(i)].size() + 1;
    const std::string_view text = input.substr(std::min(skip, input.size()));

    // Lookups never fail on any text.
    (void)kelvo::IniLookup(text, section, key);
    if (!GoodSection(section) || !GoodKey(key) || !Plain(value)) return 0;

    const std::string updated = kelvo::IniUpdate(text, section, key, value);
    const std::optional<std::string> readBack = kelvo::IniLookup(updated, section, key);
    KELVO_FUZZ_CHECK(readBack.has_value() && *readBack == value);
    KELVO_FUZZ_CHECK(kelvo::IniUpdate(updated, section, key, value) == updated);

    const bool sameEntry = Lower(section) == Lower(otherSection) && Lower(key) == Lower(otherKey);
    if (!sameEntry)
        KELVO_FUZZ_CHECK(kelvo::IniLookup(updated, otherSection, otherKey) ==
                         kelvo::IniLookup(text, otherSection, otherKey));

    // Every line of the old text is still there, except at most the one
    // entry that was replaced.
    const std::vector<std::string> before = SortedLines(text), after = SortedLines(updated);
    std::vector<std::string> lost;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    // A last line without a line end gets the text's own ("B" comes back
    // as "B\r" in a CR LF file): the same line.
    if (!text.empty() && text.back() != '\n') {
        const std::string last(Lines(text).back());
        std::erase_if(lost, [&](const std::string& line) {
            return line == last && std::binary_search(after.begin(), after.end(), last + "\r");
        });
    }
    KELVO_FUZZ_CHECK(lost.size() <= 1);
    if (lost.size() == 1) KELVO_FUZZ_CHECK(lost[0].find('=') != std::string::npos);
    return 0;
}
