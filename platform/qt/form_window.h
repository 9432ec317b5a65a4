// The window of a form on the desktop: a fixed dialog laid out in twips
// through the screen's twips per pixel. It never closes itself: the close
// box, a window-manager close and Esc are handed to the form, which decides
// (usually by asking the platform to unload it).
#pragma once

#include <QDialog>
#include <QFont>
#include <QLineEdit>

#include <functional>
#include <string_view>

#include "platform/form_geometry.h"

namespace kelvo {

class FormWindow final : public QDialog {
public:
    // flags: Qt::Dialog plus the title-bar buttons the form has.
    explicit FormWindow(Qt::WindowFlags flags);

    // The client area, in twips. Fixed: the frame cannot resize it.
    void SetClientSize(double widthTwips, double heightTwips, const ScreenMetrics& screen);
    // What every form sets first: its name, its caption (UTF-8), its fixed
    // client size in twips and the forms' font.
    void SetUp(std::string_view name, std::string_view caption, double clientWidthTwips, double clientHeightTwips,
               const ScreenMetrics& screen);

    // Places the window's outer top-left corner where `place` says for the
    // outer size (frame and title bar included), in twips. The frame is
    // known only once the window manager has framed the window, so the
    // place is taken again whenever the outer size turns out different.
    using Placer = std::function<TwipsPoint(double outerWidthTwips, double outerHeightTwips)>;
    void PlaceByOuterSize(Placer place, const ScreenMetrics& screen);

    // The close box, or any other close asked for from outside; ignored
    // when unset.
    std::function<void()> onCloseRequest;
    // Esc; ignored when unset.
    std::function<void()> onEscape;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Place();

    Placer placer_;
    ScreenMetrics screen_;
    QSize placedOuter_;
};

// A text box that runs onGotFocus whenever it receives the focus from
// within its window (not when the window itself is reactivated).
// It holds one line: a pasted or dropped text of several lines comes in
// with each line break (CR LF, CR or LF) as a space.
class TextBox final : public QLineEdit {
public:
    explicit TextBox(QWidget* parent);
    std::function<void()> onGotFocus;

protected:
    void focusInEvent(QFocusEvent* e) override;
};

// Puts a control at its place in twips inside its container.
void PlaceControl(QWidget& control, const TwipsRect& place, const ScreenMetrics& screen);

// The forms' font: 9 points, in a Japanese face where one is installed.
QFont FormFont(const ScreenMetrics& screen, double heightTwips = 180);

// Before a form's window is first shown: no task-bar button, and a frame
// that moves and, when the form has a close box, closes; nothing to resize,
// minimise or maximise.
void PrepareFixedFrame(QWidget& window, bool closeBox);

// Whether the window manager draws a close box on the window: it offers to
// close it. Some do on every window, whatever the window asked for.
bool FrameHasCloseBox(QWidget& window);

// Brings the window to the front as the user asked for it: restored if it
// was minimised, raised and active.
void BringToFrontForUser(QWidget& window);

}  // namespace kelvo
