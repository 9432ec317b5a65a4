// frmStart and the two log menu items under Qt's offscreen platform, hosted
// by a recording platform that answers the message boxes.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "form_host.h"
#include "log/log_commands.h"
#include "log/log_file.h"
#include "platform/form_geometry.h"
#include "platform/qt/frm_start.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Ends the run when the form is not loaded, since there is no reference to return. After the form
// has been closed and opened again, the tests call it afresh.
FrmStart& Dialog(DialogProgram& p) {
    FrmStart* d = p.host.FormAs<FrmStart>(FormId::frmStart);
    if (!d) qFatal("frmStart is not loaded");
    return *d;
}

// Splits only at CR LF, so a single line feed inside a memo stays part of its line. The end of the
// last line leaves an empty piece, which is dropped: "a\r\nb\r\n" gives two lines. A file that
// cannot be opened gives none.
QStringList FileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

std::string Utf8(const QString& s) { return s.toStdString(); }

}  // namespace

// Each test has its own program and engine, while the folder is shared by all of them. The tests
// therefore use a log name of their own, and those started through the dialog remove an old file
// first.
class FrmStartTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString LogPath(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // A program on battery at 85 percent, one tick in, nothing recorded yet.
    static void Prepare(DialogProgram& p) {
        // Power and clock are set before the tick, which takes them into the engine's state. The
        // 85 set here is the charge that turns up in the log's first data line.
        p.host.SetPower(0, 85);
        p.host.SetClock(3000.0f);
        Tick(p.engine);
        p.host.ClearRecords();
    }

private slots:
    void layoutIsTheDesignedOne() {
        DialogProgram p;
        // Opens the dialog as the menu does, through the command that first checks whether a log
        // is already running.
        LogStartCommand(p.engine);
        FrmStart& d = Dialog(p);
        QWidget& w = d.Window();
        const double tpp = p.host.screen.twipsPerPixelX;
        QCOMPARE(w.objectName(), QStringLiteral("frmStart"));
        QCOMPARE(w.windowTitle(), QString::fromUtf8(kStartCaption));
        QCOMPARE(w.size(), QSize(Px(kStartClientWidth, tpp), Px(kStartClientHeight, tpp)));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // Unlike frmConfig, this dialog has a close box, and cancelDropsWhatWasTyped uses it.
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(w.windowModality(), Qt::NonModal);

        // The controls as log/log_commands.h has them, and the tab order
        // is theirs: every control but the labels, and round again.
        std::vector<QWidget*> order;
        for (const StartControl& c : kStartControls) {
            QWidget* widget = w.findChild<QWidget*>(QString::fromLatin1(c.name));
            QVERIFY2(widget, c.name);
            // Labels, text boxes and buttons each have a Qt property called "text", so one lookup
            // serves them all without a cast. For a text box it is the content shown at opening.
            QCOMPARE(widget->property("text").toString(), QString::fromUtf8(c.caption));
            const PixelRect at = ToPixels(c.place, p.host.screen);
            QCOMPARE(widget->geometry(), QRect(at.left, at.top, at.width, at.height));
            QCOMPARE(widget->parentWidget(), &w);
            // Collected in table order, so the loop further down compares the real focus chain
            // with the order of the table.
            if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget);
        }
        for (QLabel* label : {&d.lblFile(), &d.lblMemo()}) {
            QCOMPARE(label->frameShape(), QFrame::Box);
            QCOMPARE(label->lineWidth(), 1);
            QVERIFY(label->alignment() & Qt::AlignHCenter);
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }
        // Repeating the first control makes the loop check the step from the last one back to it
        // as well.
        order.push_back(order.front());
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            QWidget* next = order[i]->nextInFocusChain();
            // The labels are in the focus chain too, but do not accept Tab, so they are passed
            // over.
            while (!(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            QCOMPARE(next, order[i + 1]);
        }
        QVERIFY(d.cmdStart().isDefault());
        QVERIFY(!d.cmdCancel().isDefault());
    }

    // Labels and buttons are whole at the designed sizes, in the font in use.
    void captionsFitTheirPlaces() {
        DialogProgram p;
        LogStartCommand(p.engine);
        FrmStart& d = Dialog(p);
        // The labels have a box line one pixel wide, which takes two pixels of the width.
        for (QLabel* l : {&d.lblFile(), &d.lblMemo()})
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) + 2 <= l->width(), qPrintable(l->objectName()));
        for (QPushButton* b : {&d.cmdCancel(), &d.cmdStart()})
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 6 <= b->width(), qPrintable(b->objectName()));
        QVERIFY(d.lblFile().fontMetrics().height() <= d.lblFile().height());
        QVERIFY(d.txtFile().fontMetrics().height() <= d.txtFile().height());
    }

    void opensCentredWithTheLogFieldsAndTheFileNameSelected() {
        DialogProgram p;
        p.host.realScreen = true;
        // Set before the command runs: the boxes are filled from these two fields when the form
        // loads.
        p.engine.state.LogFile = "/tmp/earlier.log";
        p.engine.state.LogMemo = "前のメモ";
        LogStartCommand(p.engine);
        FrmStart& d = Dialog(p);
        QWidget& w = d.Window();
        QVERIFY(w.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(d.txtFile().text(), QStringLiteral("/tmp/earlier.log"));
        QCOMPARE(d.txtMemo().text(), QString::fromUtf8("前のメモ"));
        QCOMPARE(w.focusWidget(), &d.txtFile());
        // The whole name is selected at opening, so typing replaces it without deleting first.
        QCOMPARE(d.txtFile().selectedText(), QStringLiteral("/tmp/earlier.log"));

        const ScreenMetrics s = p.host.Screen();
        const QRect outer = w.frameGeometry();
        // Makes sure that the window has a title bar or border here. Without one, centring the
        // inner size and centring the outer size would give the same place and the checks below
        // could not tell them apart.
        QVERIFY(outer.size() != w.size());
        // The centre is worked out in twips from the outer size. On a screen of 12000 twips at 15
        // per pixel, a window 300 pixels wide takes 4500, leaving 3750 on the left, or 250 pixels.
        // One pixel of difference is allowed for rounding.
        QVERIFY(qAbs(outer.left() - Px((s.widthTwips - outer.width() * s.twipsPerPixelX) / 2, s.twipsPerPixelX)) <= 1);
        QVERIFY(qAbs(outer.top() - Px((s.heightTwips - outer.height() * s.twipsPerPixelY) / 2, s.twipsPerPixelY)) <= 1);

        // Tab to the memo selects all of it, ready to be typed over.
        QTest::keyClick(&d.txtFile(), Qt::Key_Tab);
        QCOMPARE(w.focusWidget(), &d.txtMemo());
        QCOMPARE(d.txtMemo().selectedText(), QString::fromUtf8("前のメモ"));
        // Only "new" remains, because the first letter replaces the selected memo.
        QTest::keyClicks(&d.txtMemo(), QStringLiteral("new"));
        QCOMPARE(d.txtMemo().text(), QStringLiteral("new"));
        // Back to the file name from anywhere in it: selected from there on.
        d.txtFile().setCursorPosition(0);
        // The selection from the opening is removed, so the one found after Shift+Tab can only
        // come from the box getting the focus again.
        d.txtFile().deselect();
        QTest::keyClick(&d.txtMemo(), Qt::Key_Backtab);
        QCOMPARE(w.focusWidget(), &d.txtFile());
        QCOMPARE(d.txtFile().selectedText(), QStringLiteral("/tmp/earlier.log"));
    }

    void choosingItAgainKeepsTheOneDialogAndWhatWasTyped() {
        DialogProgram p;
        LogStartCommand(p.engine);
        FrmStart* first = &Dialog(p);
        // These texts exist only in the boxes. Filling the boxes from the engine's fields a second
        // time would wipe them out.
        first->txtFile().setText(QStringLiteral("typed.log"));
        first->txtMemo().setText(QStringLiteral("typed memo"));
        p.host.ClearRecords();
        LogStartCommand(p.engine);
        QCOMPARE(&Dialog(p), first);
        QCOMPARE(p.host.Loads(FormId::frmStart), 1);
        QCOMPARE(first->txtFile().text(), QStringLiteral("typed.log"));
        QCOMPARE(first->txtMemo().text(), QStringLiteral("typed memo"));
        // Choosing the item again leads to one show and no second load.
        QCOMPARE(p.host.calls, (std::vector<std::string>{"show frmStart"}));
        QVERIFY(first->Window().isVisible());
    }

    void whileLoggingTheMenuItemOnlyWarns() {
        DialogProgram p;
        p.engine.state.LogActive = kTrue;
        LogStartCommand(p.engine);
        // The check comes before the form is loaded, so a running log leaves no dialog behind the
        // message.
        QVERIFY(!p.host.IsFormLoaded(FormId::frmStart));
        QCOMPARE(p.host.messageBoxes.size(), std::size_t(1));
        QCOMPARE(p.host.messageBoxes[0].prompt, std::string("ログは開始されています"));
        QCOMPARE(p.host.messageBoxes[0].style, 48);
        QCOMPARE(p.host.messageBoxes[0].title, std::string("Kelvo"));
    }

    // Cancel, Esc and the close box: the fields keep their values, what was
    // typed is dropped.
    void cancelDropsWhatWasTyped_data() {
        QTest::addColumn<QString>("how");
        // Each text names the row and selects the action in the body, so a new row needs a
        // matching branch there.
        for (const char* how : {"click", "escape in the file box", "escape on a button", "space on Cancel",
                                "return on Cancel", "close box"})
            QTest::newRow(how) << how;
    }
    void cancelDropsWhatWasTyped() {
        QFETCH(QString, how);
        DialogProgram p;
        LogStartCommand(p.engine);
        FrmStart& d = Dialog(p);
        QWidget& w = d.Window();
        d.txtFile().setText(QStringLiteral("other.log"));
        d.txtMemo().setText(QStringLiteral("other memo"));
        p.host.ClearRecords();
        if (how == QLatin1String("click")) QTest::mouseClick(&d.cmdCancel(), Qt::LeftButton);
        if (how == QLatin1String("escape in the file box")) QTest::keyClick(&d.txtFile(), Qt::Key_Escape);
        if (how == QLatin1String("escape on a button")) QTest::keyClick(&d.cmdStart(), Qt::Key_Escape);
        if (how == QLatin1String("space on Cancel")) QTest::keyClick(&d.cmdCancel(), Qt::Key_Space);
        if (how == QLatin1String("return on Cancel")) {
            // The focused button is the one Enter presses, as on Windows.
            d.cmdCancel().setFocus();
            QTest::keyClick(&d.cmdCancel(), Qt::Key_Return);
        }
        // The close event is refused, so close() returns false, and yet the form goes: the dialog
        // answers it by unloading through the host, as Cancel does. The single unload record below
        // holds for this row too.
        if (how == QLatin1String("close box")) QVERIFY(!w.close());
        QVERIFY(!p.host.IsFormLoaded(FormId::frmStart));
        // Read after the unload, so the window may be hidden at that point but not yet destroyed.
        QVERIFY(!w.isVisible());
        QCOMPARE(p.host.calls, (std::vector<std::string>{"unload frmStart"}));
        // The typed texts reach the fields only through Start, so both still have their starting
        // values.
        QCOMPARE(p.engine.state.LogFile, std::string("KELVO.LOG"));
        QCOMPARE(p.engine.state.LogMemo, std::string("ログの１行目に出力"));
        QCOMPARE(p.engine.state.LogActive, kFalse);
        QCoreApplication::processEvents();

        LogStartCommand(p.engine);
        // A second load, not the old dialog shown again, is what brings the fields' values back
        // into the boxes.
        QCOMPARE(p.host.Loads(FormId::frmStart), 2);
        QCOMPARE(Dialog(p).txtFile().text(), QStringLiteral("KELVO.LOG"));
        QCOMPARE(Dialog(p).txtMemo().text(), QString::fromUtf8("ログの１行目に出力"));
    }

    // Start: the log has its three lines by the time the message shows, and
    // the dialog goes after it.
    void startWritesTheLogAndCloses_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"click", "enter in the file box", "return in the memo box", "space on Start"})
            QTest::newRow(how) << how;
    }
    void startWritesTheLogAndCloses() {
        QFETCH(QString, how);
        DialogProgram p;
        Prepare(p);
        LogStartCommand(p.engine);
        FrmStart& d = Dialog(p);
        QWidget& w = d.Window();
        const QString path = LogPath("start.log");
        // All four rows write to the same name, so a log left by the row before must not be
        // mistaken for this one's.
        QFile::remove(path);
        d.txtFile().setText(path);
        // A comma and quotes in the memo are the characters that could break up a comma-separated
        // line.
        d.txtMemo().setText(QString::fromUtf8("テスト, \"1\""));
        QStringList seen;
        bool openDuringMessage = false;
        // Runs while the message box is up, the only moment at which the order can be seen: the
        // lines have to be in the file already, and the form still loaded. It writes to locals by
        // reference, so they have to outlive the clicks below.
        p.host.duringMessageBox = [&](const std::string&, int) {
            seen = FileLines(path);
            openDuringMessage = p.host.IsFormLoaded(FormId::frmStart);
        };
        p.host.ClearRecords();
        if (how == QLatin1String("click")) QTest::mouseClick(&d.cmdStart(), Qt::LeftButton);
        if (how == QLatin1String("enter in the file box")) QTest::keyClick(&d.txtFile(), Qt::Key_Enter);
        if (how == QLatin1String("return in the memo box")) QTest::keyClick(&d.txtMemo(), Qt::Key_Return);
        if (how == QLatin1String("space on Start")) QTest::keyClick(&d.cmdStart(), Qt::Key_Space);

        QCOMPARE(seen.size(), 3);
        QVERIFY(seen[0].startsWith(QString::fromUtf8("\"テスト, ")));
        // The settings line ends with 1, 7 and 0, the values that Step, Count and Reserve have
        // when nothing is stored.
        QVERIFY(seen[0].endsWith(QStringLiteral(",1,7,0")));
        QCOMPARE(seen[1], QString::fromUtf8("\"電源\",\"通算時間\",\"充電量\",\"放電率\""));
        // Read under the headings of the line before: on battery, total time 0, charge 85 as set
        // by Prepare, and a discharge rate of 0.
        QCOMPARE(seen[2], QStringLiteral("\"DC\",0,85,0"));
        QVERIFY(openDuringMessage);
        QCOMPARE(p.host.messageBoxes.size(), std::size_t(1));
        QCOMPARE(p.host.messageBoxes[0].prompt, std::string("ログを開始しました"));
        QCOMPARE(p.host.messageBoxes[0].style, 64);
        QCOMPARE(p.host.messageBoxes[0].title, std::string("Kelvo"));
        // The message comes first and the unload after it, with nothing else in between.
        QCOMPARE(p.host.calls, (std::vector<std::string>{"msgbox", "unload frmStart"}));
        QVERIFY(!w.isVisible());
        QCOMPARE(p.engine.state.LogActive, kTrue);
        // A successful Start hands the typed texts to the engine's fields, where the next opening
        // finds them.
        QCOMPARE(p.engine.state.LogFile, Utf8(path));
        QCOMPARE(p.engine.state.LogMemo, std::string("テスト, \"1\""));
    }

    // The two boxes carry their labels' names for assistive technology.
    void boxesAreNamedByTheirLabels() {
        DialogProgram p;
        LogStartCommand(p.engine);
        FrmStart& d = Dialog(p);
        struct Row {
            QWidget* box;
            QLabel* label;
            const char* name;
        } const rows[] = {{&d.txtFile(), &d.lblFile(), "ﾛｸﾞﾌｧｲﾙ"}, {&d.txtMemo(), &d.lblMemo(), "計測ﾒﾓ"}};
        for (const Row& r : rows) {
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(r.box);
            QVERIFY(box);
            QCOMPARE(box->text(QAccessible::Name), QString::fromUtf8(r.name));
            // The relation is what ties a box to its label for a screen reader. Exactly one is
            // expected, and its object must be the label itself, not merely something with the
            // same text.
            const auto labelled = box->relations(QAccessible::Label);
            QCOMPARE(labelled.size(), 1);
            QCOMPARE(labelled[0].first->object(), static_cast<QObject*>(r.label));
        }
    }

    // A memo of several lines pasted from the clipboard: the box holds one
    // line, each break a space, and the log's settings line stays one line.
    void pastedLinesBecomeOneLine() {
        DialogProgram p;
        Prepare(p);
        LogStartCommand(p.engine);
        FrmStart& d = Dialog(p);
        const QString path = LogPath("paste.log");
        QFile::remove(path);
        d.txtFile().setText(path);
        // One break is CR LF and the other LF alone. Each has to become a single space, so the
        // pair must not be counted as two breaks.
        QApplication::clipboard()->setText(QStringLiteral("line1\r\nline2\nline3"));
        d.txtMemo().setFocus();
        // Select all, so that the paste replaces the memo offered at opening instead of being
        // added to it.
        QTest::keyClick(&d.txtMemo(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&d.txtMemo(), Qt::Key_V, Qt::ControlModifier);
        // The typed mark lands at the end, which shows that the cursor stands after the pasted
        // text and the box still takes input.
        QTest::keyClicks(&d.txtMemo(), QStringLiteral("!"));
        QCOMPARE(d.txtMemo().text(), QStringLiteral("line1 line2 line3!"));
        QTest::keyClick(&d.txtMemo(), Qt::Key_Return);
        const QStringList lines = FileLines(path);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("\"line1 line2 line3!\",1,7,0"));
    }

    // A folder that does not exist, or no name at all: the failure message,
    // the dialog stays with the typed texts, logging stays off.
    void failedStartLeavesTheDialogOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("no such folder") << QStringLiteral("no-such-folder/k.log");
        QTest::newRow("empty name") << QString();
    }
    void failedStartLeavesTheDialogOpen() {
        QFETCH(QString, name);
        DialogProgram p;
        Prepare(p);
        LogStartCommand(p.engine);
        FrmStart& d = Dialog(p);
        // An empty name is passed on as it is, because filePath would turn it into the path of the
        // folder and test something else.
        const QString typed = name.isEmpty() ? name : dir_.filePath(name);
        d.txtFile().setText(typed);
        d.txtMemo().setText(QStringLiteral("kept"));
        p.host.ClearRecords();
        QTest::mouseClick(&d.cmdStart(), Qt::LeftButton);
        QCOMPARE(p.host.messageBoxes.size(), std::size_t(1));
        QCOMPARE(p.host.messageBoxes[0].prompt, std::string("ログファイルが開けません"));
        QCOMPARE(p.host.messageBoxes[0].style, 16);
        QCOMPARE(p.host.messageBoxes[0].title, std::string("Kelvo"));
        // The message is the only call: the form is not unloaded, so the user can correct the name
        // and try again.
        QCOMPARE(p.host.calls, (std::vector<std::string>{"msgbox"}));
        QVERIFY(p.host.IsFormLoaded(FormId::frmStart));
        QVERIFY(d.Window().isVisible());
        QCOMPARE(d.txtFile().text(), typed);
        QCOMPARE(d.txtMemo().text(), QStringLiteral("kept"));
        QCOMPARE(p.engine.state.LogActive, kFalse);
        // "ログ開始" again: the same dialog, as typed.
        LogStartCommand(p.engine);
        QCOMPARE(&Dialog(p), &d);
        QCOMPARE(d.txtFile().text(), typed);
        // Cancelled now, the next opening offers the typed values.
        QTest::mouseClick(&d.cmdCancel(), Qt::LeftButton);
        QCoreApplication::processEvents();
        LogStartCommand(p.engine);
        // Here the typed texts survive Cancel, unlike in cancelDropsWhatWasTyped. The failed Start
        // had already put them into the fields, and a new load fills the boxes from there.
        QCOMPARE(Dialog(p).txtFile().text(), typed);
        QCOMPARE(Dialog(p).txtMemo().text(), QStringLiteral("kept"));
    }

    void stopAsksAndStopsOnlyOnOk() {
        DialogProgram p;
        Prepare(p);
        LogEndCommand(p.engine);  // not logging: nothing at all
        QVERIFY(p.host.calls.empty());
        const QString path = LogPath("stop.log");
        // Starts the log without opening the dialog; the records are cleared next, so its message
        // is not counted among those of the stop.
        QVERIFY(StartFromDialog(p.engine, Utf8(path), "m"));
        p.host.ClearRecords();
        // The answer is queued beforehand, because the command asks and acts on the reply within
        // the one call.
        p.host.QueueAnswer(IDCANCEL);
        LogEndCommand(p.engine);
        QCOMPARE(p.engine.state.LogActive, kTrue);
        p.host.QueueAnswer(IDOK);
        LogEndCommand(p.engine);
        QCOMPARE(p.engine.state.LogActive, kFalse);
        // One question for each stop while logging. The first call, made with no log running,
        // asked nothing.
        QCOMPARE(p.host.messageBoxes.size(), std::size_t(2));
        for (const RecordedMessageBox& box : p.host.messageBoxes) {
            QCOMPARE(box.prompt, std::string("ログを終了します"));
            QCOMPARE(box.style, 33);
        }
        // A write after the stop must add nothing. The three lines are those written at the start,
        // so neither question nor stopping put a line into the log.
        WriteLog(p.engine);
        QCOMPARE(FileLines(path).size(), 3);
    }
};

// One test object runs all the slots in turn, so the temporary folder stays until the last has
// finished and is removed with the object.
QTEST_MAIN(FrmStartTest)
#include "frm_start_test.moc"
