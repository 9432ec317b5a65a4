#include "platform/qt/form_window.h"

#include <QtGui/qguiapplication_platform.h>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>

#include "platform/qt/qt_text.h"
#include "platform/qt/x11_window_hints.h"

namespace kelvo {

FormWindow::FormWindow(Qt::WindowFlags flags) : QDialog(nullptr, flags) {}

void FormWindow::SetClientSize(double widthTwips, double heightTwips, const ScreenMetrics& screen) {
    setFixedSize(TwipsToPixels(widthTwips, screen.twipsPerPixelX), TwipsToPixels(heightTwips, screen.twipsPerPixelY));
}

void FormWindow::SetUp(std::string_view name, std::string_view caption, double clientWidthTwips,
                       double clientHeightTwips, const ScreenMetrics& screen) {
    setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    setWindowTitle(Utf8(caption));
    SetClientSize(clientWidthTwips, clientHeightTwips, screen);
    setFont(FormFont(screen));
}

void FormWindow::PlaceByOuterSize(Placer place, const ScreenMetrics& screen) {
    placer_ = std::move(place);
    screen_ = screen;
    Place();
}

void FormWindow::Place() {
    placedOuter_ = frameGeometry().size();
    const TwipsPoint at =
        placer_(placedOuter_.width() * screen_.twipsPerPixelX, placedOuter_.height() * screen_.twipsPerPixelY);
    // move() places the frame's corner, not the client area's.
    move(TwipsToPixels(at.left, screen_.twipsPerPixelX), TwipsToPixels(at.top, screen_.twipsPerPixelY));
}

bool FormWindow::event(QEvent* e) {
    const bool handled = QDialog::event(e);
    switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            // The window manager has framed the window: the outer size the
            // place was computed from may have grown by the frame.
            if (placer_ && frameGeometry().size() != placedOuter_) Place();
            break;
        default: break;
    }
    return handled;
}

void FormWindow::closeEvent(QCloseEvent* e) {
    // The window goes away only when its form is unloaded.
    e->ignore();
    if (onCloseRequest) onCloseRequest();
}

void FormWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // A dialog would reject itself here; a form has its cancel button
        // or nothing.
        e->accept();
        if (onEscape) onEscape();
        return;
    }
    QDialog::keyPressEvent(e);
}

namespace {

// The text with each line break as one space, and where the caret at
// `caret` goes in it.
QString OneLine(const QString& text, int& caret) {
    QString out;
    out.reserve(text.size());
    int newCaret = caret;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            if (i < caret) --newCaret;  // the pair becomes one space
            continue;
        }
        out += c == u'\r' || c == u'\n' ? QChar(u' ') : c;
    }
    caret = newCaret;
    return out;
}

}  // namespace

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    // Every way in (a paste by key or menu, the selection's middle click, a
    // drop, an input method) ends in a change of the text.
    QObject::connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.contains(u'\r') && !text.contains(u'\n')) return;
        int caret = cursorPosition();
        const QString line = OneLine(text, caret);
        setText(line);
        setCursorPosition(caret);
    });
}

void TextBox::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    const Qt::FocusReason reason = e->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    if (onGotFocus) onGotFocus();
}

void PlaceControl(QWidget& control, const TwipsRect& place, const ScreenMetrics& screen) {
    const PixelRect r = ToPixels(place, screen);
    control.setGeometry(r.left, r.top, r.width, r.height);
}

QFont FormFont(const ScreenMetrics& screen, double heightTwips) {
    QFont font;
    static const QStringList families = QFontDatabase::families();
    for (const char* face :
         {"Noto Sans CJK JP", "Noto Sans JP", "IPAPGothic", "IPAGothic", "VL PGothic", "TakaoPGothic"}) {
        const QString name = QString::fromLatin1(face);
        if (families.contains(name)) {
            font.setFamily(name);
            break;
        }
    }
    font.setPixelSize(std::max(1, TwipsToPixels(heightTwips, screen.twipsPerPixelY)));
    return font;
}

namespace {

void* X11Display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->display() : nullptr;
}

}  // namespace

void PrepareFixedFrame(QWidget& window, bool closeBox) {
    void* display = X11Display();
    if (display == nullptr) return;  // elsewhere the window flags are all there is to say
    SetFixedDialogHints(display, static_cast<unsigned long>(window.winId()), closeBox);
}

bool FrameHasCloseBox(QWidget& window) {
    void* display = X11Display();
    if (display == nullptr) return (window.windowFlags() & Qt::WindowCloseButtonHint) != 0;
    return WindowManagerAllows(display, static_cast<unsigned long>(window.winId()), "_NET_WM_ACTION_CLOSE");
}

void BringToFrontForUser(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    // The toolkit asks as an application, which a window manager that
    // guards the focus may refuse; the press on the icon was the user's.
    if (void* display = X11Display()) ActivateForUser(display, static_cast<unsigned long>(window.winId()));
}

}  // namespace kelvo
