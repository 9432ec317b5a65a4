// The help viewer on Windows: a window of the program's own showing the help
// document as text (WinHelp is gone from today's Windows). Opening it again
// brings it to the front; a missing document shows a one-line notice.
#pragma once

#include "platform/form_geometry.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace kelvo::win32 {

class HelpViewer {
public:
    HelpViewer() = default;
    ~HelpViewer();
    HelpViewer(const HelpViewer&) = delete;
    HelpViewer& operator=(const HelpViewer&) = delete;

    // `path` is "" when the document was not found; `name` is then named.
    void ShowContents(const std::string& path, std::string_view name, const ScreenMetrics& screen);
    void Quit();
    bool IsOpen() const { return window_ != nullptr && ::IsWindow(window_); }
    ::HWND Window() const { return window_; }

private:
    static LRESULT CALLBACK Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    ::HWND window_ = nullptr;
    ::HWND text_ = nullptr;
    HFONT font_ = nullptr;
};

// The help document's HTML as plain text with CR LF line ends: tags
// dropped, block ends made line breaks, table cells separated by tabs,
// the common entities decoded.
std::string HelpHtmlToText(std::string_view html);
std::string MissingHelpNotice(std::string_view name);

}  // namespace kelvo::win32
