/*
 * Shows one warning as a window with a single button that keeps coming to the front until it is
 * closed. The constructor lays the window out from the form's warning; Load places it, shows it
 * and starts the timer. Each tick asks for a raise, while the button and the close box both ask
 * the actions to close the form.
 */
#include "platform/qt/alert_window.h"

#include <QFontMetrics>

#include <stdexcept>

#include "platform/qt/qt_text.h"

namespace kelvo {

namespace {

const Warning& WarningFor(FormId form) {
    const Warning* warning = WarningOf(form);
    if (warning == nullptr) throw std::invalid_argument(std::string("not an alert window: ") + FormName(form));
    return *warning;
}

// The largest font up to 9 points in which the whole text fits the button.
QFont ButtonFont(const ScreenMetrics& screen, const QString& text, int buttonWidth) {
    QFont font = FormFont(screen);
    const int room = buttonWidth - 6;
    // At 15 twips per pixel the font starts at 12 pixels, so at most six steps follow; at 6 the
    // loop ends even if the text is still too wide.
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

}  // namespace

AlertWindow::AlertWindow(FormActions& actions, FormId form)
    : actions_(actions),
      warning_(WarningFor(form)),
      // A fixed dialog frame: title and close box, nothing to minimise or
      // maximise.
      window_(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
              Qt::WindowCloseButtonHint),
      cmdOK_(&window_) {
    const ScreenMetrics screen = actions_.Screen();
    window_.SetUp(FormName(form), warning_.title, kAlertClientWidth, kAlertClientHeight, screen);

    cmdOK_.setObjectName(QStringLiteral("cmdOK"));
    const QString text = Utf8(warning_.buttonText);
    cmdOK_.setText(text);
    PlaceControl(cmdOK_, kAlertButton, screen);
    // Reads the width PlaceControl has just set, so it comes after it.
    cmdOK_.setFont(ButtonFont(screen, text, cmdOK_.width()));
    cmdOK_.setDefault(true);  // Enter presses it; Esc does nothing
    cmdOK_.setFocus();
    QObject::connect(&cmdOK_, &QPushButton::clicked, [this] { cmdOK_Click(); });

    window_.onCloseRequest = [this] { actions_.Close(warning_.form); };

    timeup_.setObjectName(QStringLiteral("Timeup"));
    timeup_.setInterval(warning_.raiseIntervalMs);
    QObject::connect(&timeup_, &QTimer::timeout, [this] { Timeup_Timer(); });
}

void AlertWindow::Load() {
    const ScreenMetrics screen = actions_.Screen();
    // The window keeps this callback and runs it again if framing changes its outer size.
    window_.PlaceByOuterSize(
        [this, screen](double outerWidth, double outerHeight) {
            return AlertPlacement(warning_.form, screen, outerWidth, outerHeight);
        },
        screen);
    PrepareFixedFrame(window_, /*closeBox=*/true);
    actions_.Show(warning_.form);
    timeup_.start();
}

// The form object can live on until the event loop deletes it, and a running timer would keep
// asking to raise it.
void AlertWindow::Unload() { timeup_.stop(); }

void AlertWindow::cmdOK_Click() { actions_.Close(warning_.form); }

void AlertWindow::Timeup_Timer() { actions_.Raise(warning_.form); }

}  // namespace kelvo
