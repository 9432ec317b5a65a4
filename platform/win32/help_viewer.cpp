/*
 * Turns the HTML help document into plain text and shows it in a read-only edit control that fills
 * a window of its own. ShowContents reads the file, picks the Windows parts with HelpForSystem,
 * converts the result with HelpHtmlToText and creates the window if none is open. The converter
 * makes one pass over the markup, collecting table cells apart from the running text, because
 * column widths are known only when the table ends. Padding is counted in columns, so the tables
 * depend on the fixed-pitch font chosen here. The font outlives the window and is reused when help
 * is opened again.
 */
#include "platform/win32/help_viewer.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/ascii.h"
#include "platform/help_sections.h"
#include "platform/win32/win32_form.h"
#include "platform/win32/win32_text.h"

namespace kelvo::win32 {

namespace {

constexpr wchar_t kClassName[] = L"KelvoHelp";

// Reads the name after an optional slash and stops at the first character that is not an ASCII
// letter or digit, so attributes fall away: "/H1" gives "h1" and "br/" gives "br". A comment or
// doctype starts with "!" and gives an empty name, which matches no tag below.
std::string LowerTagName(std::string_view tag) {
    std::size_t i = 0;
    if (i < tag.size() && tag[i] == '/') ++i;
    std::string name;
    while (i < tag.size() &&
           ((tag[i] >= 'a' && tag[i] <= 'z') || (tag[i] >= 'A' && tag[i] <= 'Z') || (tag[i] >= '0' && tag[i] <= '9'))) {
        name += static_cast<char>(tag[i] >= 'A' && tag[i] <= 'Z' ? tag[i] + 32 : tag[i]);
        ++i;
    }
    return name;
}

}  // namespace

std::string MissingHelpNotice(std::string_view name) {
    return "ヘルプファイル " + std::string(name) + " が見つかりません。";
}

namespace {

// Columns a text takes in a fixed-pitch Japanese font: two for a wide
// character, one for ASCII and half-width katakana.
std::size_t Columns(std::string_view utf8) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes the UTF-8 character has, and the loop steps over all
        // of them at once. Only ASCII starts out as narrow, so a two-byte character counts as two
        // columns.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        bool narrow = length == 1;
        // The bound keeps a character cut off at the end of the text from being read past it; it
        // then counts as wide.
        if (length == 3 && i + 2 < utf8.size()) {
            // U+FF61..U+FF9F, half-width katakana: EF BD A1..EF BE 9F.
            const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
            const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
            narrow = lead == 0xEF && ((b1 == 0xBD && b2 >= 0xA1) || b1 == 0xBE);
        }
        columns += narrow ? 1 : 2;
        i += length;
    }
    return columns;
}

// A table's rows as lines, each column as wide as its widest cell.
void AppendTable(const std::vector<std::vector<std::string>>& rows, std::string& out) {
    // Every row is measured before a line is written. Rows may differ in length, so the list of
    // widths grows as longer ones turn up.
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], Columns(row[c]));
        }
    for (const auto& row : rows) {
        std::string line = "  ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Two spaces separate the columns. In a column 4 wide, a cell of 2 columns is followed
            // by 4 - 2 + 2 = 4 spaces and a full one by 2. The last cell gets none, so lines have
            // no padding at their end.
            if (c + 1 < row.size()) line.append(widths[c] - Columns(row[c]) + 2, ' ');
        }
        out += line;
        out += "\r\n";
    }
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Fixed pitch, so that the tables' columns line up: a wide character is
// two narrow ones wide in a Japanese fixed-pitch face.
HFONT CreateHelpFont(const ScreenMetrics& screen) {
    LOGFONTW font{};
    // A twip is 1/1440 inch, so 15 twips per pixel means 96 pixels per inch. A value of zero or
    // less falls back to 15, which also avoids dividing by zero.
    const double pixelsPerInch = 1440.0 / (screen.twipsPerPixelY > 0 ? screen.twipsPerPixelY : 15);
    // A negative height asks for the character height without internal leading. Ten points at 96
    // pixels per inch is 13.33, rounded to -13.
    font.lfHeight = -static_cast<LONG>(std::lround(10 * pixelsPerInch / 72.0));
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcscpy_s(font.lfFaceName, L"MS Gothic");
    return ::CreateFontIndirectW(&font);
}

}  // namespace

// Walks the markup byte by byte. A tag changes the state or adds line breaks; other text goes to
// wherever sink points, the output or the open table cell. Working on bytes is fine for UTF-8,
// since the characters tested here are ASCII and never occur inside a longer character.
std::string HelpHtmlToText(std::string_view html) {
    std::string out;
    bool skipping = false;  // inside <head>, <style> or <script>
    bool verbatim = false;  // inside <pre>: line breaks and spaces as they are
    bool inTable = false;
    std::vector<std::vector<std::string>> rows;
    std::string* cell = nullptr;  // where a table cell's text goes
    auto sink = [&]() -> std::string* {
        if (!inTable) return &out;
        return cell;  // text between cells is dropped
    };
    auto newline = [&out] {
        // Spaces before a line break are removed, including the one that a source line end may
        // just have left there.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        out += "\r\n";
    };
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const std::size_t end = html.find('>', i);
            // A "<" with no ">" after it ends the conversion, and the rest of the document is
            // dropped.
            if (end == std::string_view::npos) break;
            const std::string_view tag = html.substr(i + 1, end - i - 1);
            const bool closing = !tag.empty() && tag[0] == '/';
            const std::string name = LowerTagName(tag);
            if (name == "head" || name == "style" || name == "script") skipping = !closing;
            if (!skipping) {
                if (name == "table") {
                    if (closing) {
                        // The rows are laid out only now, when all cells are known. They must be
                        // cleared afterwards, or the next table would repeat them.
                        AppendTable(rows, out);
                        rows.clear();
                        cell = nullptr;
                    } else {
                        newline();
                    }
                    inTable = !closing;
                } else if (inTable) {
                    if (name == "tr" && !closing) rows.emplace_back();
                    // A cell needs a row to go into, so one that comes before the first tr is
                    // ignored.
                    if ((name == "td" || name == "th") && !rows.empty()) {
                        if (closing) {
                            *cell = Trimmed(*cell);
                            cell = nullptr;
                        } else {
                            rows.back().emplace_back();
                            // Taken after the new cell is added, because growing the row can move
                            // its strings and leave an older pointer dangling.
                            cell = &rows.back().back();
                        }
                    }
                } else {
                    if (name == "pre") {
                        verbatim = !closing;
                        newline();
                    }
                    // A list item breaks the line at both its start and its end, so "<li>A</li>"
                    // becomes a line of its own, "・A".
                    if (name == "br" || name == "li" || (closing && name == "p")) newline();
                    if (name == "h1" || name == "h2" || name == "h3") {
                        newline();
                        if (!closing && name != "h3") out += "■ ";
                    }
                    if (name == "p" && !closing) newline();
                    if (name == "li" && !closing) out += "・";
                }
            }
            i = end + 1;
            continue;
        }
        std::string* to = sink();
        if (skipping || to == nullptr) {
            ++i;
            continue;
        }
        if (c == '&') {
            // Decoded text is not scanned again, so "&amp;lt;" comes out as "&lt;" and not as "<".
            // An ampersand that starts none of these falls through and is copied as it stands.
            static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&#39;", "'"}};
            bool matched = false;
            for (const auto& [entity, text] : kEntities)
                if (html.substr(i, entity.size()) == entity) {
                    *to += text;
                    i += entity.size();
                    matched = true;
                    break;
                }
            if (matched) continue;
        }
        if (verbatim && (c == '\r' || c == '\n')) {
            // Only the line feed makes a break, so a CR LF pair in the source counts once.
            if (c == '\n') newline();
            ++i;
            continue;
        }
        if (!verbatim && (c == '\r' || c == '\n' || c == '\t')) {
            // A source line end or tab becomes a space, so "a" and "b" on two lines read "a b".
            // None is added at the start of a line or after another space.
            if (!to->empty() && to->back() != ' ' && to->back() != '\n') *to += ' ';
            ++i;
            continue;
        }
        *to += c;
        ++i;
    }
    // No runs of more than one empty line.
    std::string tidy;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 6, "\r\n\r\n\r\n") == 0) continue;
        tidy += out[i];
    }
    // Headings and paragraphs open with a line break, so the text usually begins with empty lines;
    // these are removed.
    std::size_t start = 0;
    while (start < tidy.size() && (tidy[start] == '\r' || tidy[start] == '\n' || tidy[start] == ' '))
        ++start;
    std::string text = tidy.substr(start);
    // One line end at the end.
    while (text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

// The window goes first, since its edit control is still using the font.
HelpViewer::~HelpViewer() {
    Quit();
    if (font_ != nullptr) ::DeleteObject(font_);
}

// Keeps the edit control, the only child, as large as the client area. There is no child yet while
// the window is being created, hence the null test.
LRESULT CALLBACK HelpViewer::Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        ::HWND text = ::GetWindow(window, GW_CHILD);
        if (text != nullptr) ::MoveWindow(text, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void HelpViewer::ShowContents(const std::string& path, std::string_view name, const ScreenMetrics& screen) {
    std::string text;
    if (path.empty()) {
        text = MissingHelpNotice(name);
    } else {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream html;
        html << in.rdbuf();
        text = HelpHtmlToText(HelpForSystem(html.str(), "windows"));
    }
    // Closing the window destroys it without clearing window_, so IsOpen also asks Windows whether
    // the handle is still valid. An open window is kept and only gets new text.
    if (!IsOpen()) {
        // A static local, so the class is registered once however often the window is created
        // anew.
        static const ATOM helpClass = [] {
            WNDCLASSEXW cls{};
            cls.cbSize = sizeof cls;
            cls.lpfnWndProc = &Procedure;
            cls.hInstance = ::GetModuleHandleW(nullptr);
            cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            cls.hIcon = ::LoadIconW(cls.hInstance, MAKEINTRESOURCEW(1));
            cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            cls.lpszClassName = kClassName;
            return ::RegisterClassExW(&cls);
        }();
        (void)helpClass;
        // At 15 twips per pixel this is 560 by 480 pixels.
        const int width = TwipsToPixels(8400, screen.twipsPerPixelX);
        const int height = TwipsToPixels(7200, screen.twipsPerPixelY);
        window_ =
            ::CreateWindowExW(0, kClassName, L"Kelvo \x30D8\x30EB\x30D7", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, width, height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        text_ = ::CreateWindowExW(0, L"EDIT", L"",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
                                  0, width, height, window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (font_ == nullptr) font_ = CreateHelpFont(screen);
        ::SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        RECT client{};
        ::GetClientRect(window_, &client);
        ::MoveWindow(text_, 0, 0, client.right, client.bottom, FALSE);
    }
    ::SetWindowTextW(text_, Wide(text).c_str());
    ::SendMessageW(text_, EM_SETSEL, 0, 0);
    ::SendMessageW(text_, EM_SCROLLCARET, 0, 0);
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetForegroundWindow(window_);
}

// Destroying the window takes its child edit control with it. May be called again, or with nothing
// open.
void HelpViewer::Quit() {
    if (IsOpen()) ::DestroyWindow(window_);
    window_ = nullptr;
    text_ = nullptr;
}

}  // namespace kelvo::win32
