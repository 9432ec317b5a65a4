/*
 * Shows the help document in one text browser that is created on first use and kept until Quit.
 * Each ShowContents call reads the file again, so the window follows the path it was last given.
 */
#include "platform/qt/help_window.h"

#include <QFile>
#include <QTextBrowser>

#include "platform/help_sections.h"

namespace kelvo {

namespace {

// Larger help files than this are not help files.
constexpr qint64 kMaxHelpBytes = 4 << 20;

}  // namespace

QString MissingHelpNotice(const QString& name) {
    return QString::fromUtf8("ヘルプファイル %1 が見つかりません。").arg(name);
}

HelpWindow::HelpWindow() = default;
HelpWindow::~HelpWindow() = default;

void HelpWindow::ShowContents(const std::string& path, const std::string& name) {
    if (!browser_) {
        browser_ = std::make_unique<QTextBrowser>();
        browser_->setWindowTitle(QString::fromUtf8("Kelvo ヘルプ"));
        browser_->setReadOnly(true);
        // Links inside the document move within it; nothing outside is opened.
        browser_->setOpenLinks(true);
        browser_->setOpenExternalLinks(false);
        browser_->resize(560, 640);
    }
    QString html;
    QFile file(QString::fromStdString(path));
    // The size is checked before reading, so a file above 4,194,304 bytes is never loaded. An
    // empty path, a failed open and an oversized file all leave html empty and lead to the notice.
    if (!path.empty() && file.open(QIODevice::ReadOnly) && file.size() <= kMaxHelpBytes)
        html = QString::fromStdString(HelpForSystem(file.readAll().toStdString(), "linux"));
    if (html.isEmpty())
        browser_->setPlainText(MissingHelpNotice(QString::fromStdString(name)));
    else
        browser_->setHtml(html);
    browser_->moveCursor(QTextCursor::Start);
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
}

void HelpWindow::Quit() {
    if (browser_) browser_->close();
    browser_.reset();
}

// A browser the user has closed still exists but is hidden, so existence alone does not mean open.
bool HelpWindow::IsOpen() const { return browser_ && browser_->isVisible(); }

}  // namespace kelvo
