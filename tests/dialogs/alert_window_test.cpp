// The three alert windows under Qt's offscreen platform, hosted by a
// recording platform: layout, placement by outer size, the raising timers,
// the foreground handed back on every way of closing.
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "form_host.h"
#include "platform/qt/alert_window.h"
#include "warn/alert_placement.h"
#include "warn/warnings.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

// The loops that must hold for all three forms run over this list, so a form left out here would
// drop out of those tests without a failure. The title and timer test takes its rows from
// kWarnings instead.
constexpr FormId kAlerts[] = {FormId::frm30min, FormId::frm15min, FormId::frm05min};

// Call this only while the form is loaded. On a missing form qFatal ends the whole test program
// instead of failing one test, because a function that returns a reference has nothing to return
// on null.
AlertWindow& Alert(DialogProgram& p, FormId form) {
    AlertWindow* a = p.host.FormAs<AlertWindow>(form);
    if (!a) qFatal("%s is not loaded", FormName(form));
    return *a;
}

// Both helpers build the text the recording host is expected to log. The handle appears in
// decimal, so 0x777 reads "foreground 1911".
std::string Foreground(HWND w) { return "foreground " + std::to_string(w); }
std::string Top(HWND w) { return "top " + std::to_string(w); }

// The timer's own signal, as its interval running out would send it.
void Fire(QTimer& timer) { QVERIFY(QMetaObject::invokeMethod(&timer, "timeout")); }

}  // namespace

// Each test function builds a fresh DialogProgram, so no loaded form or recorded call carries over
// to the next one. Qt Test runs a function once for each row of the _data slot that bears its
// name.
class AlertWindowTest : public QObject {
    Q_OBJECT

private slots:
    void eachWindowHasItsTitleButtonAndTimer_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval");
        // Each window shows its warning's line of warn/warning_table.h.
        for (const Warning& w : kWarnings)
            QTest::newRow(FormName(w.form))
                << int(w.form) << QString::fromUtf8(w.title) << QString::fromUtf8(w.buttonText) << w.raiseIntervalMs;
    }
    void eachWindowHasItsTitleButtonAndTimer() {
        QFETCH(int, form);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, interval);
        DialogProgram p;
        // The horizontal scale serves for the expected heights and tops as well, so these checks
        // hold only while the host's screen has the same twips per pixel in both directions.
        const double tpp = p.host.screen.twipsPerPixelX;
        p.host.LoadForm(FormId(form));
        AlertWindow& a = Alert(p, FormId(form));
        QWidget& w = a.Window();
        QCOMPARE(w.objectName(), QString::fromLatin1(FormName(FormId(form))));
        QCOMPARE(w.windowTitle(), title);
        QVERIFY(w.isVisible());
        // The client area of warn/alert_placement.h, fixed.
        QCOMPARE(w.size(), QSize(Px(kAlertClientWidth, tpp), Px(kAlertClientHeight, tpp)));
        // Equal minimum and maximum sizes are what keeps a Qt window from being resized.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // A title with a close box, nothing to minimise or maximise.
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w.windowModality(), Qt::NonModal);

        QPushButton& ok = a.cmdOK();
        QCOMPARE(ok.objectName(), QStringLiteral("cmdOK"));
        QCOMPARE(ok.text(), text);
        QCOMPARE(ok.geometry(), QRect(Px(kAlertButton.left, tpp), Px(kAlertButton.top, tpp),
                                      Px(kAlertButton.width, tpp), Px(kAlertButton.height, tpp)));
        QVERIFY(ok.isDefault());
        // The caption is measured in the button's own font and must be narrower than the button,
        // or it would be cut off.
        QVERIFY(QFontMetrics(ok.font()).horizontalAdvance(text) < ok.width());
        QCOMPARE(w.findChildren<QPushButton*>().size(), 1);

        // The timer has to be running as soon as LoadForm returns, with the interval from the
        // warning's row.
        QCOMPARE(a.Timeup().interval(), interval);
        QVERIFY(a.Timeup().isActive());
    }

    void loadTakesThePreviousForegroundBeforeShowing() {
        DialogProgram p;
        // The handle must be taken before the alert shows. Taken later it could be the alert's
        // own, and closing would then give the foreground to a window that is gone.
        p.host.foreground = 0x4242;
        p.host.ClearRecords();
        p.host.LoadForm(FormId::frm15min);
        QCOMPARE(p.host.alerts.PrevWindow(FormId::frm15min), HWND(0x4242));
        QCOMPARE(p.host.calls, (std::vector<std::string>{"load frm15min", "show frm15min"}));
    }

    // The table of places for a 640 × 480 screen and for the screen the
    // test runs on. The outer size includes the frame, so the windows meet
    // at the centre frame to frame.
    void placedAroundTheCentreByOuterSize_data() {
        QTest::addColumn<bool>("realScreen");
        QTest::newRow("9600 x 7200 twips") << false;
        QTest::newRow("the real screen") << true;
    }
    void placedAroundTheCentreByOuterSize() {
        QFETCH(bool, realScreen);
        DialogProgram p;
        p.host.realScreen = realScreen;
        const ScreenMetrics s = p.host.Screen();
        if (!realScreen) QCOMPARE(s.widthTwips, 9600.0);
        for (FormId f : kAlerts)
            p.host.LoadForm(f);
        QCoreApplication::processEvents();
        // For the 640 × 480 screen the centre is pixel 320, 240.
        const int cx = Px(s.widthTwips / 2, s.twipsPerPixelX);
        const int cy = Px(s.heightTwips / 2, s.twipsPerPixelY);

        const QRect r30 = Alert(p, FormId::frm30min).Window().frameGeometry();
        const QRect r15 = Alert(p, FormId::frm15min).Window().frameGeometry();
        const QRect r05 = Alert(p, FormId::frm05min).Window().frameGeometry();
        // A frame there is: the outer size is not the client size.
        QVERIFY(r30.size() != Alert(p, FormId::frm30min).Window().size());

        // Each row derives the expected corner from the window's measured frame. With an outer
        // size of 147 × 73 on the small screen, frm30min would belong at 320 - 147 = 173 and 240 -
        // 73 = 167. Comparing left and top avoids QRect::right() and bottom(), which lie one pixel
        // short of left + width and top + height.
        struct Row {
            QRect r;
            int left, top;
        } rows[] = {
            {r30, cx - r30.width(), cy - r30.height()},
            {r15, cx, cy - r15.height()},
            {r05, cx - r05.width(), cy},
        };
        for (const Row& row : rows) {
            QCOMPARE(row.r.left(), row.left);
            QCOMPARE(row.r.top(), row.top);
        }
        // QRect::intersects needs a shared pixel, so windows that meet edge to edge at the centre
        // pass.
        QVERIFY(!r30.intersects(r15));
        QVERIFY(!r30.intersects(r05));
        QVERIFY(!r15.intersects(r05));
        // The size only has to reach past the edge of the screen, so that the rectangle stands for
        // the whole quarter below and right of the centre.
        const QRect lowerRight(cx, cy, 100000, 100000);
        for (const QRect& r : {r30, r15, r05})
            QVERIFY(!r.intersects(lowerRight));
    }

    void eachTimerTickRaisesTheWindowItself() {
        DialogProgram p;
        for (FormId f : kAlerts) {
            p.host.LoadForm(f);
            // Alerts loaded in earlier passes stay open, and clearing after each load leaves just
            // the calls of this one tick. The exact comparison then shows that a tick touches its
            // own window alone, foreground first and top second.
            p.host.ClearRecords();
            Fire(Alert(p, f).Timeup());
            const HWND self = p.host.FormHandle(f);
            QCOMPARE(p.host.calls, (std::vector<std::string>{Foreground(self), Top(self)}));
        }
    }

    // Every way of closing hands the foreground back.
    void closingHandsTheForegroundBack_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"click", "enter", "return", "space", "close box"})
            QTest::newRow(how) << how;
    }
    void closingHandsTheForegroundBack() {
        QFETCH(QString, how);
        for (FormId f : kAlerts) {
            DialogProgram p;
            // This is the handle the alert has to remember from its load. The foreground changes
            // to 0x100 further down, so a close that handed back the current window instead of the
            // remembered one would fail.
            p.host.foreground = 0x777;
            p.host.LoadForm(f);
            AlertWindow& a = Alert(p, f);
            // The references are taken before the closing action because Alert() would end the
            // program once the form is unloaded.
            QTimer& timer = a.Timeup();
            QWidget& w = a.Window();
            p.host.foreground = 0x100;  // the user went elsewhere meanwhile
            p.host.ClearRecords();
            // Exactly one of these conditions matches each row. A row name that matched none would
            // leave the form loaded and fail at the first check below.
            if (how == QLatin1String("click")) QTest::mouseClick(&a.cmdOK(), Qt::LeftButton);
            // Enter reaching the window presses the default button.
            if (how == QLatin1String("enter")) QTest::keyClick(&w, Qt::Key_Enter);
            if (how == QLatin1String("return")) QTest::keyClick(&a.cmdOK(), Qt::Key_Return);
            if (how == QLatin1String("space")) QTest::keyClick(&a.cmdOK(), Qt::Key_Space);
            if (how == QLatin1String("close box")) QVERIFY(!w.close());  // refused: the unload hides it
            QVERIFY2(!p.host.IsFormLoaded(f), FormName(f));
            // The window and its timer are still read after the unload, so their destruction has
            // to come later than the unload itself.
            QVERIFY(!w.isVisible());
            QVERIFY(!timer.isActive());
            QCOMPARE(p.host.calls, (std::vector<std::string>{std::string("unload ") + FormName(f), Foreground(0x777)}));
        }
    }

    void escapeDoesNothing() {
        DialogProgram p;
        p.host.LoadForm(FormId::frm05min);
        AlertWindow& a = Alert(p, FormId::frm05min);
        p.host.ClearRecords();
        // Qt's own dialogs close on Escape by default. The key goes to the button and to the
        // window, so that neither route may close the alert.
        QTest::keyClick(&a.cmdOK(), Qt::Key_Escape);
        QTest::keyClick(&a.Window(), Qt::Key_Escape);
        QVERIFY(p.host.IsFormLoaded(FormId::frm05min));
        QVERIFY(a.Window().isVisible());
        QVERIFY(p.host.calls.empty());
    }

    void loadingAnOpenWindowChangesNothing() {
        DialogProgram p;
        p.host.foreground = 0x11;
        p.host.LoadForm(FormId::frm30min);
        AlertWindow* first = &Alert(p, FormId::frm30min);
        // Events left over from the show run first, so that they cannot shift the window after the
        // move.
        QCoreApplication::processEvents();
        first->Window().move(5, 6);  // the user moved it
        const QPoint at = first->Window().pos();
        p.host.foreground = 0x22;
        p.host.ClearRecords();
        p.host.LoadForm(FormId::frm30min);
        // The second request is recorded as a load, but no show follows. Loads() stays at 1 and
        // the previous window stays 0x11, so the 0x22 in front by now does not replace it.
        QCOMPARE(p.host.calls, (std::vector<std::string>{"load frm30min"}));
        QCOMPARE(&Alert(p, FormId::frm30min), first);
        QCOMPARE(p.host.Loads(FormId::frm30min), 1);
        QCOMPARE(p.host.alerts.PrevWindow(FormId::frm30min), HWND(0x11));
        QCOMPARE(first->Window().pos(), at);
    }

    void reopenedAfterClosingLoadsAfresh() {
        DialogProgram p;
        p.host.foreground = 0x11;
        p.host.LoadForm(FormId::frm15min);
        QTest::mouseClick(&Alert(p, FormId::frm15min).cmdOK(), Qt::LeftButton);
        // Gives whatever the close has posted a chance to run before the same form is loaded
        // again.
        QCoreApplication::processEvents();
        p.host.foreground = 0x33;
        p.host.LoadForm(FormId::frm15min);
        QCOMPARE(p.host.Loads(FormId::frm15min), 2);
        QCOMPARE(p.host.alerts.PrevWindow(FormId::frm15min), HWND(0x33));
        QVERIFY(Alert(p, FormId::frm15min).Window().isVisible());
    }

    // An alert opening while another is in front takes that one as its
    // previous window, and gives the foreground back to it on closing.
    void anAlertOverAnotherHandsBackToIt() {
        DialogProgram p;
        p.host.foreground = 0x55;
        p.host.LoadForm(FormId::frm30min);
        // The tick is what puts frm30min in front, as loading an alert records no foreground call.
        Fire(Alert(p, FormId::frm30min).Timeup());
        const HWND h30 = p.host.FormHandle(FormId::frm30min);
        QCOMPARE(p.host.foreground, h30);
        p.host.LoadForm(FormId::frm15min);
        QCOMPARE(p.host.alerts.PrevWindow(FormId::frm15min), h30);
        p.host.ClearRecords();
        QTest::mouseClick(&Alert(p, FormId::frm15min).cmdOK(), Qt::LeftButton);
        QCOMPARE(p.host.calls, (std::vector<std::string>{"unload frm15min", Foreground(h30)}));
        QCOMPARE(p.host.foreground, h30);
        QVERIFY(p.host.IsFormLoaded(FormId::frm30min));
    }

    // The engine opens them through the forms service.
    void theWarningsOpenThem() {
        DialogProgram p;
        p.engine.state.Window = kTrue;
        // The values step down through 30, 15 and 5 minutes in seconds. All three windows must be
        // open together at the end, so a later warning may not close an earlier one.
        for (std::int32_t remaining : {1800, 900, 300}) {
            p.engine.state.Remaining = remaining;
            CheckWarnings(p.engine);
        }
        for (FormId f : kAlerts) {
            QVERIFY2(p.host.IsFormLoaded(f), FormName(f));
            QVERIFY(Alert(p, f).Window().isVisible());
        }
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after it
// for the program to link.
QTEST_MAIN(AlertWindowTest)
#include "alert_window_test.moc"
