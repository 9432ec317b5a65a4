/*
 * Turns a help document from HTML into plain text and shows it in a top-level window filled by one
 * read-only edit control. ShowContents converts the file, or takes the notice when there is no
 * path, creates the window if none is open, then puts the text in and scrolls to the top. The user
 * can close the window, which leaves a dead handle in window_, so the code asks IsOpen instead of
 * testing the handle. The font is made at the first opening and serves later ones until the
 * destructor.
 */
#include "platform/win32/help_viewer.h"

#include <fstream>
#include <sstream>

#include "platform/ascii.h"
#include "platform/win32/win32_form.h"
#include "platform/win32/win32_text.h"

namespace kelvo::win32 {

namespace {

constexpr wchar_t kClassName[] = L"KelvoHelp";

// Takes the name from the text between '<' and '>': a leading slash is passed over, and the name
// ends at the first character that is not an ASCII letter or digit. "/P" gives "p", "br/" gives
// "br", and a doctype gives an empty name, which matches no rule in HelpHtmlToText.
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

std::string HelpHtmlToText(std::string_view html) {
    std::string out;
    bool skipping = false;  // inside <head>, <style> or <script>
    auto newline = [&out] {
        // Spaces before a line end go, so a blank made from a source line break does not trail on
        // the line.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        out += "\r\n";
    };
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const std::size_t end = html.find('>', i);
            if (end == std::string_view::npos) break;
            const std::string_view tag = html.substr(i + 1, end - i - 1);
            const bool closing = !tag.empty() && tag[0] == '/';
            const std::string name = LowerTagName(tag);
            if (name == "head" || name == "style" || name == "script") skipping = !closing;
            if (!skipping) {
                // For br, tr and li both the opening and the closing tag break the line, while p
                // breaks it here at its end and further down at its start. So "<p>a</p>" comes out
                // as CR LF, a, CR LF.
                if (name == "br" || name == "tr" || name == "li" || (closing && (name == "p" || name == "table")))
                    newline();
                if (name == "h1" || name == "h2" || name == "h3") {
                    newline();
                    if (!closing && name != "h3") out += "■ ";
                }
                if (name == "p" && !closing) newline();
                if ((name == "td" || name == "th") && !closing) out += '\t';
                if (name == "li" && !closing) out += "・";
            }
            i = end + 1;
            continue;
        }
        if (skipping) {
            ++i;
            continue;
        }
        if (c == '&') {
            static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&#39;", "'"}};
            bool matched = false;
            // An entity is replaced once and i moves beyond it, so "&amp;lt;" gives "&lt;" and not
            // "<". An ampersand that starts none of these is copied as it stands.
            for (const auto& [entity, text] : kEntities)
                if (html.substr(i, entity.size()) == entity) {
                    out += text;
                    i += entity.size();
                    matched = true;
                    break;
                }
            if (matched) continue;
        }
        if (c == '\r' || c == '\n' || c == '\t') {
            // A source line break or tab counts as one space, and as none at the start or after a
            // space or line end.
            if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    // No runs of more than one empty line.
    std::string tidy;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 6, "\r\n\r\n\r\n") == 0) continue;
        tidy += out[i];
    }
    std::size_t start = 0;
    while (start < tidy.size() && (tidy[start] == '\r' || tidy[start] == '\n' || tidy[start] == ' '))
        ++start;
    std::string text = tidy.substr(start);
    // One line end at the end.
    while (text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

HelpViewer::~HelpViewer() {
    // The window goes first, as its edit control still uses the font.
    Quit();
    if (font_ != nullptr) ::DeleteObject(font_);
}

LRESULT CALLBACK HelpViewer::Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        ::HWND text = ::GetWindow(window, GW_CHILD);
        // There is no child yet while the window itself is being created.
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
        text = HelpHtmlToText(html.str());
    }
    if (!IsOpen()) {
        // A class name can be registered once per process, so the static runs this at the first
        // opening and later openings reuse the class.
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
        const int width = TwipsToPixels(8400, screen.twipsPerPixelX);
        const int height = TwipsToPixels(7200, screen.twipsPerPixelY);
        window_ =
            ::CreateWindowExW(0, kClassName, L"Kelvo \x30D8\x30EB\x30D7", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, width, height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        text_ = ::CreateWindowExW(0, L"EDIT", L"",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
                                  0, width, height, window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (font_ == nullptr) font_ = CreateFormFont(screen, 10);
        ::SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // The edit was made at the outer size; it is cut to the client area, which leaves out
        // caption and borders.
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

void HelpViewer::Quit() {
    if (IsOpen()) ::DestroyWindow(window_);
    window_ = nullptr;
    text_ = nullptr;
}

}  // namespace kelvo::win32
