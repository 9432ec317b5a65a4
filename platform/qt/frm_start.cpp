/*
 * Builds the log start dialog and hands what the user enters to the program. The constructor
 * creates, places and wires the controls once; Load runs later to position the window and fill
 * both boxes from the current values, so it has to come after construction and before the dialog
 * is used. Clicks, Esc and the close box end in the handlers at the bottom, which only call
 * actions_. No handler hides or closes the window itself.
 */
#include "platform/qt/frm_start.h"

#include "log/log_commands.h"
#include "platform/qt/qt_text.h"

namespace kelvo {

namespace {

std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The byte count is passed explicitly because it can differ from the character count: one é is
    // one QChar but two bytes. It also keeps any zero character inside the text.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void SetUpLabel(QLabel& label, const char* name, const char* caption, const TwipsRect& place,
                const ScreenMetrics& screen) {
    label.setObjectName(QString::fromLatin1(name));
    label.setText(Utf8(caption));
    label.setFrameStyle(QFrame::Box | QFrame::Plain);  // a single-line border
    label.setLineWidth(1);
    label.setAlignment(Qt::AlignCenter);
    PlaceControl(label, place, screen);
}

void SetUpBox(TextBox& box, const char* name, const char* text, const TwipsRect& place, const ScreenMetrics& screen) {
    box.setObjectName(QString::fromLatin1(name));
    box.setText(Utf8(text));
    PlaceControl(box, place, screen);
}

void SetUpButton(QPushButton& button, const char* name, const char* caption, const TwipsRect& place,
                 const ScreenMetrics& screen) {
    button.setObjectName(QString::fromLatin1(name));
    button.setText(Utf8(caption));
    PlaceControl(button, place, screen);
}

// Selection from where it starts (or the caret) over the length of the
// whole text: all of it when the caret is at the start.
void SelectFromStart(QLineEdit& box) {
    // A selection puts the caret at its end, so the selection's start is preferred; that makes a
    // second call select the same text again. With the caret at 3 in 8 characters this asks for 3
    // to 11, and Qt stops at 8.
    const int start = box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();
    box.setSelection(start, static_cast<int>(box.text().size()));
}

}  // namespace

// The controls are members as well as children of window_. Since window_ is declared before them
// it is destroyed last, so each control has left its parent by then and is not deleted twice.
FrmStart::FrmStart(FormActions& actions)
    : actions_(actions),
      window_(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
              Qt::WindowCloseButtonHint),
      lblFile_(&window_),
      txtFile_(&window_),
      lblMemo_(&window_),
      txtMemo_(&window_),
      cmdCancel_(&window_),
      cmdStart_(&window_) {
    const ScreenMetrics screen = actions_.Screen();
    window_.SetUp("frmStart", kStartCaption, kStartClientWidth, kStartClientHeight, screen);

    SetUpLabel(lblFile_, kStartLblFile.name, kStartLblFile.caption, kStartLblFile.place, screen);
    SetUpBox(txtFile_, kStartTxtFile.name, kStartTxtFile.caption, kStartTxtFile.place, screen);
    SetUpLabel(lblMemo_, kStartLblMemo.name, kStartLblMemo.caption, kStartLblMemo.place, screen);
    SetUpBox(txtMemo_, kStartTxtMemo.name, kStartTxtMemo.caption, kStartTxtMemo.place, screen);
    SetUpButton(cmdCancel_, kStartCmdCancel.name, kStartCmdCancel.caption, kStartCmdCancel.place, screen);
    SetUpButton(cmdStart_, kStartCmdStart.name, kStartCmdStart.caption, kStartCmdStart.place, screen);

    // Each label names its box, for screen readers (at-spi) as for the eye.
    lblFile_.setBuddy(&txtFile_);
    lblMemo_.setBuddy(&txtMemo_);
    QWidget::setTabOrder(&txtFile_, &txtMemo_);
    QWidget::setTabOrder(&txtMemo_, &cmdCancel_);
    QWidget::setTabOrder(&cmdCancel_, &cmdStart_);
    cmdStart_.setDefault(true);

    txtFile_.onGotFocus = [this] { txtFile_GotFocus(); };
    txtMemo_.onGotFocus = [this] { txtMemo_GotFocus(); };
    QObject::connect(&cmdStart_, &QPushButton::clicked, [this] { cmdStart_Click(); });
    QObject::connect(&cmdCancel_, &QPushButton::clicked, [this] { cmdCancel_Click(); });
    // Esc presses Cancel; the close box does what Cancel does.
    window_.onEscape = [this] { cmdCancel_.click(); };
    // This calls the handler directly, whereas Esc goes through click(), which does nothing while
    // the button is disabled.
    window_.onCloseRequest = [this] { cmdCancel_Click(); };
}

void FrmStart::Load() {
    // The screen is asked for again because the forms' monitor can have changed since the
    // constructor ran.
    const ScreenMetrics screen = actions_.Screen();
    window_.PlaceByOuterSize(
        [screen](double outerWidth, double outerHeight) { return CentredOnScreen(screen, outerWidth, outerHeight); },
        screen);
    const FormValues values = actions_.Values();
    txtFile_.setText(Utf8(values.logFile));
    txtMemo_.setText(Utf8(values.logMemo));
    // A text set from the program leaves the caret at the start.
    txtFile_.setCursorPosition(0);
    // Qt's setText puts the caret after the last character; left there, SelectFromStart would find
    // nothing to select.
    txtMemo_.setCursorPosition(0);
    PrepareFixedFrame(window_, /*closeBox=*/true);
    // The file name box has the focus when the dialog opens.
    txtFile_.setFocus();
    // Called directly because the focus event may come only once the window is active. If it does
    // come later, the same text is selected again.
    txtFile_GotFocus();
}

void FrmStart::txtFile_GotFocus() { SelectFromStart(txtFile_); }

void FrmStart::txtMemo_GotFocus() { SelectFromStart(txtMemo_); }

// Both texts go out as they stand, empty ones included; nothing is checked here.
void FrmStart::cmdStart_Click() { actions_.Start(ToUtf8(txtFile_.text()), ToUtf8(txtMemo_.text())); }

void FrmStart::cmdCancel_Click() { actions_.Close(FormId::frmStart); }

}  // namespace kelvo
