// The help document is one file for every system; what differs (where the
// settings and the data files are kept) sits in <div class="linux"> and
// <div class="windows"> blocks, and each system's viewer keeps its own.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kelvo {

inline constexpr std::array<std::string_view, 2> kHelpSystems{"linux", "windows"};

// The document without the blocks of the other systems. The blocks are not
// nested in one another.
inline std::string HelpForSystem(std::string_view html, std::string_view system) {
    std::string out;
    out.reserve(html.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t next = std::string_view::npos;
        std::string_view other;
        for (std::string_view s : kHelpSystems) {
            if (s == system) continue;
            const std::size_t at = html.find("<div class=\"" + std::string(s) + "\">", pos);
            if (at < next) {
                next = at;
                other = s;
            }
        }
        if (next == std::string_view::npos) break;
        out.append(html.substr(pos, next - pos));
        const std::size_t end = html.find("</div>", next);
        if (end == std::string_view::npos) return out;
        pos = end + 6;
        if (pos < html.size() && html[pos] == '\n') ++pos;
    }
    out.append(html.substr(pos));
    return out;
}

}  // namespace kelvo
