// The help viewer: a small read-only window showing the help document (rich
// text) that ships with the program. Opening it again brings it to the
// front; a missing document shows a one-line notice instead.
#pragma once

#include <QString>

#include <memory>
#include <string>

class QTextBrowser;

namespace kelvo {

class HelpWindow {
public:
    HelpWindow();
    ~HelpWindow();
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    // Shows the document at `path` from its top ("" when it was not found;
    // `name` is then named in the notice).
    void ShowContents(const std::string& path, const std::string& name);
    // The program no longer needs the viewer: it closes.
    void Quit();

    bool IsOpen() const;
    QTextBrowser* Browser() const { return browser_.get(); }

private:
    std::unique_ptr<QTextBrowser> browser_;
};

// The notice shown when the help document is missing.
QString MissingHelpNotice(const QString& name);

}  // namespace kelvo
