// frmConfig under Qt's offscreen platform, hosted by a recording platform
// whose settings store is a real INI file.
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "form_host.h"
#include "platform/form_geometry.h"
#include "platform/qt/frm_config.h"
#include "settings/config_options.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Gives a test the loaded dialog. A form that is missing ends the whole run through qFatal:
// QVERIFY fails by a plain return, which a function returning a reference cannot do. The reference
// is good for one load only, so a test that closes and reopens the form has to call this again.
FrmConfig& Dialog(DialogProgram& p) {
    FrmConfig* d = p.host.FormAs<FrmConfig>(FormId::frmConfig);
    if (!d) qFatal("frmConfig is not loaded");
    return *d;
}

// Joins the names of the checked options in one group. With one checked the result is its name,
// with none it is empty, and with two the names run together, so comparing against a single name
// also proves that no other option of the group is on.
QString Checked(FrmConfig& d, std::size_t group) {
    QString name;
    for (QRadioButton* b : d.Frame(group).findChildren<QRadioButton*>())
        if (b->isChecked()) name += b->objectName();
    return name;
}

// One entry per group, in the order of the frame indexes, so a list of names can be compared with
// the whole dialog at once.
QStringList AllChecked(FrmConfig& d) {
    QStringList names;
    for (std::size_t g = 0; g < kSettingCount; ++g)
        names << Checked(d, g);
    return names;
}

// Searches the whole window, not one frame, so option names have to be unique across the groups.
// An unknown name gives null; drawsTheTables checks for that, while the clicking tests rely on the
// name being there.
QRadioButton* OptionNamed(FrmConfig& d, const char* name) {
    return d.Window().findChild<QRadioButton*>(QString::fromLatin1(name));
}

// Keeps the order in which the saves were made, so a comparison checks the sequence of the keys as
// well as their values. Other records, such as the unload, are left out.
std::vector<std::string> Saves(const RecordingPlatform& p) {
    std::vector<std::string> saves;
    for (const std::string& c : p.calls)
        if (c.rfind("save ", 0) == 0) saves.push_back(c);
    return saves;
}

}  // namespace

// Each test builds its own DialogProgram, but dir_ belongs to the test object and lasts through
// all of them. What one test leaves in the folder is there for the next, so Start clears the INI
// file first.
class FrmConfigTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A program whose store is an INI file, started with these lines in it.
    void Start(DialogProgram& p, const QByteArray& ini) {
        const QString path = dir_.filePath(QStringLiteral("kelvo.ini"));
        // With empty text the file is not written again either, so "nothing stored" means no file
        // at all rather than an empty one.
        QFile::remove(path);
        // The file object lives only in this block and is closed at its end, so the text is on
        // disk before the store is attached and read.
        if (!ini.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        // The order matters: InitMonitor takes the settings from the store into the engine's
        // state, so the store has to be in place before it. The records are cleared last, so that
        // a test sees only the calls it causes itself.
        p.host.UseIniStore(dir_.path().toStdString());
        InitMonitor(p.engine);
        p.host.ClearRecords();
    }

    // A file that is missing or cannot be opened reads as empty, the same as a file without text.
    QByteArray IniText() const {
        QFile f(dir_.filePath(QStringLiteral("kelvo.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // The dialog is the tables drawn: its size and buttons from
    // settings/config_options.h, a frame per setting with its options
    // (settings/settings_data.h), in the places the tables give at the
    // screen's scale. What must hold of the tables themselves is tested
    // with them (form_tables_test.cpp).
    void drawsTheTables() {
        DialogProgram p;
        p.host.ShowForm(FormId::frmConfig, 0);
        FrmConfig& d = Dialog(p);
        QWidget& w = d.Window();
        // Places in the tables are in twips and are converted with the host's own scale. At 15
        // twips per pixel, a width of 1500 twips comes to 100 pixels.
        const auto px = [&](const TwipsRect& r) {
            const PixelRect at = ToPixels(r, p.host.screen);
            return QRect(at.left, at.top, at.width, at.height);
        };
        const double tpp = p.host.screen.twipsPerPixelX;
        QCOMPARE(w.objectName(), QStringLiteral("frmConfig"));
        QCOMPARE(w.windowTitle(), QString::fromUtf8(kConfigCaption));
        QCOMPARE(w.size(), QSize(Px(kConfigClientWidth, tpp), Px(kConfigClientHeight, tpp)));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // No control box at all.
        QVERIFY(!(w.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(w.windowModality(), Qt::NonModal);

        // The pairs hold pointers, so each real button is checked against its own table entry.
        for (const auto& [button, control] :
             {std::pair{&d.cmdUpdate(), &kConfigUpdate}, std::pair{&d.cmdClose(), &kConfigClose}}) {
            QCOMPARE(button->objectName(), QString::fromLatin1(control->name));
            QCOMPARE(button->text(), QString::fromUtf8(control->caption));
            QCOMPARE(button->geometry(), px(control->place));
        }
        // The default button is the one Enter presses while an option has the focus;
        // updateSavesAllFiveAndCloses depends on it.
        QVERIFY(d.cmdUpdate().isDefault());
        QVERIFY(!d.cmdClose().isDefault());

        // The loop below looks up each table entry by name and so finds what is missing. The two
        // counts catch the opposite, a frame or option that no table entry asks for.
        QCOMPARE(w.findChildren<QGroupBox*>().size(), qsizetype(kSettingCount));
        QCOMPARE(w.findChildren<QRadioButton*>().size(), qsizetype(kSettingChoiceCount));
        for (const Setting& s : kSettings) {
            QGroupBox* box = w.findChild<QGroupBox*>(QString::fromLatin1(s.frame));
            QVERIFY2(box, s.frame);
            QCOMPARE(box->title(), QString::fromUtf8(s.caption));
            QCOMPARE(box->geometry(), px(s.place));
            // The frame itself must not take the focus; the keyboard tests expect to land on an
            // option inside it.
            QCOMPARE(box->focusPolicy(), Qt::NoFocus);
            for (int c = 0; c < s.choiceCount; ++c) {
                const SettingChoice& choice = s.choices[static_cast<std::size_t>(c)];
                QRadioButton* b = OptionNamed(d, choice.name);
                QVERIFY2(b, choice.name);
                // The parent matters for behaviour too: Qt makes auto-exclusive radio buttons
                // exclude their siblings under the same parent. Placed directly on the window, the
                // options of different settings would switch each other off.
                QCOMPARE(b->parentWidget(), box);
                QCOMPARE(b->text(), QString::fromUtf8(choice.caption));
                // At its place across, and down by what the frame's caption
                // takes (optionsLieInsideTheirFrames).
                const QRect design = px(choice.place);
                QCOMPARE(b->geometry().left(), design.left());
                QCOMPARE(b->geometry().width(), design.width());
                QVERIFY(b->geometry().top() >= design.top());
                QVERIFY(b->autoExclusive());
            }
        }
    }

    // Each row of options lies inside its frame: below the caption and the
    // frame's top line as the style draws them in the forms' font, and
    // above its bottom line, at 1x and at 2x.
    void optionsLieInsideTheirFrames_data() {
        QTest::addColumn<double>("twipsPerPixel");
        // A twip is 1/1440 inch, so 15 twips per pixel is 96 pixels per inch and 7.5 is 192. A
        // height of 300 twips is 20 pixels in the first row and 40 in the second.
        QTest::newRow("1x") << 15.0;
        QTest::newRow("2x") << 7.5;
    }
    void optionsLieInsideTheirFrames() {
        QFETCH(double, twipsPerPixel);
        DialogProgram p;
        // Set before the form is shown, because the form is laid out with the scale it finds then.
        p.host.screen.twipsPerPixelX = p.host.screen.twipsPerPixelY = twipsPerPixel;
        p.host.ShowForm(FormId::frmConfig, 0);
        FrmConfig& d = Dialog(p);
        for (std::size_t g = 0; g < kSettingCount; ++g) {
            QGroupBox& frame = d.Frame(g);
            QStyleOptionGroupBox option;
            // initFrom fills in only what all widgets share, such as the rectangle, font metrics
            // and state. The title, line width and parts have to be added by hand, or the style
            // would work out its rectangles for a frame without a caption.
            option.initFrom(&frame);
            option.text = frame.title();
            option.lineWidth = 1;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            // Both rectangles are in the frame's own coordinates, as is the geometry of its child
            // buttons, so they can be compared without mapping.
            const QRect line =
                frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, &frame);
            const QRect label =
                frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
            for (QRadioButton* b : frame.findChildren<QRadioButton*>()) {
                const QRect r = b->geometry();
                // QRect's bottom is the last row inside the rectangle, hence the strict
                // comparison. A caption 14 pixels high from row 0 has its bottom at 13: an option
                // starting at 14 passes, one starting at 13 overlaps it.
                QVERIFY2(r.top() > label.bottom() && r.top() > line.top(),
                         qPrintable(QStringLiteral("%1: top %2, caption to %3, line at %4")
                                        .arg(b->objectName())
                                        .arg(r.top())
                                        .arg(label.bottom())
                                        .arg(line.top())));
                QVERIFY2(r.bottom() < line.bottom(), qPrintable(b->objectName()));
                // The caption's line fits the row.
                QVERIFY2(r.height() >= b->fontMetrics().height(), qPrintable(b->objectName()));
            }
        }
    }

    // Tab order as the tables give it: the buttons, then the selected
    // option of each setting in table order (the others are reached with
    // the arrow keys), round to the first again.
    void tabOrderIsTheTablesOrder() {
        DialogProgram p;
        p.host.ShowForm(FormId::frmConfig, 0);
        FrmConfig& d = Dialog(p);
        // The expected stops are worked out from the engine's state, not read from the dialog, so
        // a dialog with the wrong option selected fails here too.
        const ConfigSelection selected = SelectionFromState(p.engine.state);
        std::vector<QWidget*> order{&d.cmdUpdate(), &d.cmdClose()};
        for (std::size_t g = 0; g < kSettingCount; ++g)
            order.push_back(OptionNamed(d, kSettings[g].choices[static_cast<std::size_t>(selected[g])].name));
        // Update stands at both ends of the list, so the loop also checks the step from the last
        // option back to the start. Two buttons, five options and the repeat make eight entries
        // and seven steps.
        order.push_back(&d.cmdUpdate());
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            QWidget* next = order[i]->nextInFocusChain();
            // Passes over widgets that Tab does not stop at. An unselected option that still
            // accepted Tab would end this loop early and fail the name comparison, so the flag has
            // to be on the selected option alone. The focus chain is a ring, and the buttons
            // guarantee an end.
            while (!(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            QCOMPARE(next->objectName(), order[i + 1]->objectName());
        }
    }

    // Every caption is whole at the designed sizes, in the font in use.
    void captionsFitTheirPlaces() {
        DialogProgram p;
        p.host.ShowForm(FormId::frmConfig, 0);
        QWidget& w = Dialog(p).Window();
        for (QRadioButton* b : w.findChildren<QRadioButton*>()) {
            // The room the style leaves beside the indicator.
            QStyleOptionButton opt;
            // initFrom does not copy the caption, so it is set separately before the style is
            // asked for the contents rectangle.
            opt.initFrom(b);
            opt.text = b->text();
            const int room = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b).width();
            const int needed = b->fontMetrics().horizontalAdvance(b->text());
            QVERIFY2(needed <= room, qPrintable(b->objectName() + QStringLiteral(": %1 > %2").arg(needed).arg(room)));
        }
        // A button's caption is held against its full width with 8 pixels to spare: a caption of
        // 60 pixels needs a button at least 68 wide.
        for (QPushButton* b : w.findChildren<QPushButton*>())
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 8 <= b->width(), qPrintable(b->objectName()));
        for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
            // The ampersand marks the access key and is not drawn, so it must not be counted in
            // the width. title() returns a copy, and the frame keeps its own text.
            const QString title = g->title().remove(QLatin1Char('&'));
            QVERIFY2(g->fontMetrics().horizontalAdvance(title) + 8 <= g->width(), qPrintable(g->objectName()));
        }
    }

    // What the dialog shows for what is stored: listed values their
    // option, anything else each group's fall-back.
    void optionsFollowTheFieldsWithFallBacks_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("shown");
        const auto row = [](const char* name, const char* ini, QStringList shown) {
            QTest::newRow(name) << QByteArray(ini) << shown;
        };
        // With no file the state has its starting values, Step 1, Count 7 and Reserve 0, which are
        // all listed options, so no fall-back is used in this row.
        row("nothing stored", "", {"optStep1", "optCount7", "optReserve0", "optTalkOff", "optWindowOff"});
        row("the middle ones", "[BATTERY]\nStep=3\nCount=5\nReserve=5\nTalk=True\nWindow=True\n",
            {"optStep3", "optCount5", "optReserve5", "optTalkOn", "optWindowOn"});
        row("the last ones", "[BATTERY]\nStep=5\nCount=3\nReserve=10\nTalk=False\nWindow=False\n",
            {"optStep5", "optCount3", "optReserve10", "optTalkOff", "optWindowOff"});
        // An unlisted number does not go to the starting value: Step=2 shows optStep5, not
        // optStep1, and Count=9 shows optCount3, not optCount7. For the two switches, -1 and 1
        // both read as on.
        row("unlisted numbers", "[BATTERY]\nStep=2\nCount=9\nReserve=1\nTalk=-1\nWindow=1\n",
            {"optStep5", "optCount3", "optReserve10", "optTalkOn", "optWindowOn"});
        // Covers zero, a negative number and 32767, the largest value a 16-bit field can hold. For
        // the switches, 0 and a lower-case "false" both read as off.
        row("more unlisted", "[BATTERY]\nStep=0\nCount=-7\nReserve=32767\nTalk=0\nWindow=false\n",
            {"optStep5", "optCount3", "optReserve10", "optTalkOff", "optWindowOff"});
    }
    void optionsFollowTheFieldsWithFallBacks() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, shown);
        DialogProgram p;
        Start(p, ini);
        p.host.ShowForm(FormId::frmConfig, 0);
        QCOMPARE(AllChecked(Dialog(p)), shown);
        // The window's own focusWidget is asked, which answers even when the window is not the
        // active one. With the focus on Update, Enter straight after opening saves.
        QCOMPARE(Dialog(p).Window().focusWidget(), &Dialog(p).cmdUpdate());
    }

    // Update (click, Enter anywhere but on Back, Space on it): fields from
    // the options, all five keys saved, the dialog gone.
    void updateSavesAllFiveAndCloses_data() {
        QTest::addColumn<QString>("how");
        // The text is both the row's name and its data, and the body picks the action by comparing
        // with the same text. A row added here needs its own branch there, or nothing is pressed
        // and the unload check fails.
        for (const char* how : {"click", "enter on an option", "return on Update", "space on Update"})
            QTest::newRow(how) << how;
    }
    void updateSavesAllFiveAndCloses() {
        QFETCH(QString, how);
        DialogProgram p;
        // Step=2 has no option, so the dialog shows 5% while the state still holds 2. The step
        // group is never clicked, and yet 5 has to be saved: Update takes what the options show,
        // not the old field.
        Start(p, "[BATTERY]\nStep=2\n");
        p.host.ShowForm(FormId::frmConfig, 0);
        FrmConfig& d = Dialog(p);
        QWidget& w = d.Window();
        QCOMPARE(Checked(d, 0), QStringLiteral("optStep5"));
        QTest::mouseClick(OptionNamed(d, "optCount3"), Qt::LeftButton);
        QTest::mouseClick(OptionNamed(d, "optReserve10"), Qt::LeftButton);
        QTest::mouseClick(OptionNamed(d, "optTalkOn"), Qt::LeftButton);
        QCOMPARE(Checked(d, 1), QStringLiteral("optCount3"));
        const std::int16_t remaining = static_cast<std::int16_t>(p.engine.state.Remaining);
        // Drops the records of loading and clicking, so that the saves compared below come from
        // Update alone.
        p.host.ClearRecords();
        if (how == QLatin1String("click")) QTest::mouseClick(&d.cmdUpdate(), Qt::LeftButton);
        // Key_Enter is the key on the numeric pad and Key_Return the main one; the rows cover
        // both.
        if (how == QLatin1String("enter on an option")) QTest::keyClick(OptionNamed(d, "optTalkOn"), Qt::Key_Enter);
        if (how == QLatin1String("return on Update")) QTest::keyClick(&d.cmdUpdate(), Qt::Key_Return);
        if (how == QLatin1String("space on Update")) QTest::keyClick(&d.cmdUpdate(), Qt::Key_Space);
        QVERIFY(!p.host.IsFormLoaded(FormId::frmConfig));
        // The window is still read after the form is unloaded, so unloading has to hide it and
        // must not destroy it on the spot.
        QVERIFY(!w.isVisible());
        QCOMPARE(p.engine.state.Step, std::int16_t(5));
        QCOMPARE(p.engine.state.Count, std::int16_t(3));
        QCOMPARE(p.engine.state.Reserve, std::int16_t(10));
        QCOMPARE(p.engine.state.Talk, kTrue);
        QCOMPARE(p.engine.state.Window, kFalse);
        QCOMPARE(p.engine.state.Remaining, std::int32_t(remaining));  // nothing recomputed
        // Every key is saved, in table order, also those whose option was not touched, such as
        // Window.
        QCOMPARE(Saves(p.host), (std::vector<std::string>{"save Step=5", "save Count=3", "save Reserve=10",
                                                          "save Talk=True", "save Window=False"}));
        // The records show what was asked of the store; the file shows that it arrived, with the
        // switches written as words and not as numbers.
        const QByteArray ini = IniText();
        for (const char* line : {"[BATTERY]", "Step=5", "Count=3", "Reserve=10", "Talk=True", "Window=False"})
            QVERIFY2(ini.contains(line), line);
    }

    // A store that cannot be written: the user is told (stop icon) and the
    // dialog stays open with the options chosen.
    void updateThatCannotBeSavedSaysSoAndStays() {
        DialogProgram p;
        // An ordinary file stands where the store needs a folder, so nothing can be created below
        // it. Unlike a write-protected folder, this also fails for a user whom permission bits do
        // not stop.
        const QString blocker = dir_.filePath(QStringLiteral("not-a-folder"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        p.host.UseIniStore((blocker + QStringLiteral("/config")).toStdString());
        InitMonitor(p.engine);
        p.host.ShowForm(FormId::frmConfig, 0);
        FrmConfig& d = Dialog(p);
        QTest::mouseClick(OptionNamed(d, "optStep3"), Qt::LeftButton);
        p.host.ClearRecords();
        QTest::mouseClick(&d.cmdUpdate(), Qt::LeftButton);
        QVERIFY(p.host.IsFormLoaded(FormId::frmConfig));
        QVERIFY(d.Window().isVisible());
        // One message for the whole Update, not one for each of the five keys.
        QCOMPARE(p.host.messageBoxes.size(), std::size_t(1));
        QCOMPARE(p.host.messageBoxes[0].prompt, std::string("設定を保存できません"));
        QCOMPARE(p.host.messageBoxes[0].style, kStyleStop);
        QCOMPARE(p.host.messageBoxes[0].title, std::string("Kelvo"));
        QCOMPARE(Checked(d, 0), QStringLiteral("optStep3"));
        // The failure is dealt with inside the dialog and leaves no error pending for the program.
        QCOMPARE(p.host.errors.Number, 0);
        // Nothing of it is in force: the monitor keeps the values it had, and
        // Back leaves them so.
        QCOMPARE(p.engine.state.Step, std::int16_t(1));
        QTest::mouseClick(OptionNamed(d, "optCount3"), Qt::LeftButton);
        // A second attempt, this time through the default button. It fails in the same way, so
        // Count stays 7 in the state while the dialog goes on showing the chosen 3.
        QTest::keyClick(OptionNamed(d, "optCount3"), Qt::Key_Return);
        QCOMPARE(p.engine.state.Count, std::int16_t(7));
        QCOMPARE(Checked(d, 1), QStringLiteral("optCount3"));
        QTest::keyClick(&d.cmdUpdate(), Qt::Key_Escape);
        QVERIFY(!p.host.IsFormLoaded(FormId::frmConfig));
        QCOMPARE(p.engine.state.Step, std::int16_t(1));
        QCOMPARE(p.engine.state.Count, std::int16_t(7));
    }

    void updateWithNothingStoredWritesTheAbsentValues() {
        DialogProgram p;
        Start(p, "");
        p.host.ShowForm(FormId::frmConfig, 0);
        QTest::mouseClick(&Dialog(p).cmdUpdate(), Qt::LeftButton);
        // An absent key has a listed value of its own, so nothing falls back here: Step is written
        // as 1, where a stored but unlisted 2 would have become 5.
        QCOMPARE(Saves(p.host), (std::vector<std::string>{"save Step=1", "save Count=7", "save Reserve=0",
                                                          "save Talk=False", "save Window=False"}));
    }

    // Back (click, Esc, Enter or Space on it): nothing changes, nothing is written.
    void backChangesNothing_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"click", "escape on an option", "escape on Update", "return on Back", "space on Back"})
            QTest::newRow(how) << how;
    }
    void backChangesNothing() {
        QFETCH(QString, how);
        DialogProgram p;
        // The stored 2 is shown as 5%, so this also proves that merely opening and leaving the
        // dialog does not replace an unlisted value with the option shown for it.
        Start(p, "[BATTERY]\nStep=2\n");
        const QByteArray before = IniText();
        p.host.ShowForm(FormId::frmConfig, 0);
        FrmConfig& d = Dialog(p);
        QTest::mouseClick(OptionNamed(d, "optStep1"), Qt::LeftButton);
        QTest::mouseClick(OptionNamed(d, "optWindowOn"), Qt::LeftButton);
        p.host.ClearRecords();
        if (how == QLatin1String("click")) QTest::mouseClick(&d.cmdClose(), Qt::LeftButton);
        if (how == QLatin1String("escape on an option")) QTest::keyClick(OptionNamed(d, "optStep1"), Qt::Key_Escape);
        if (how == QLatin1String("escape on Update")) QTest::keyClick(&d.cmdUpdate(), Qt::Key_Escape);
        if (how == QLatin1String("return on Back")) {
            // The focus goes to Back first, as it would for a user; with the focus on an option,
            // Return belongs to Update.
            d.cmdClose().setFocus();
            QTest::keyClick(&d.cmdClose(), Qt::Key_Return);
        }
        if (how == QLatin1String("space on Back")) QTest::keyClick(&d.cmdClose(), Qt::Key_Space);
        QVERIFY(!p.host.IsFormLoaded(FormId::frmConfig));
        // The whole list is compared, not only the saves, so a message box or any other recorded
        // call would fail the test as well.
        QCOMPARE(p.host.calls, (std::vector<std::string>{"unload frmConfig"}));
        QCOMPARE(p.engine.state.Step, std::int16_t(2));
        QCOMPARE(p.engine.state.Window, kFalse);
        QCOMPARE(IniText(), before);
    }

    // No close box: a close asked for from outside is refused.
    void closeFromOutsideIsRefused() {
        DialogProgram p;
        p.host.ShowForm(FormId::frmConfig, 0);
        QWidget& w = Dialog(p).Window();
        p.host.ClearRecords();
        // close() returns false when the window ignores the close event. The empty records below
        // show that the request did not reach the unload either.
        QVERIFY(!w.close());
        QVERIFY(p.host.IsFormLoaded(FormId::frmConfig));
        QVERIFY(w.isVisible());
        QVERIFY(p.host.calls.empty());
    }

    void showingItAgainKeepsTheOpenDialog() {
        DialogProgram p;
        p.host.ShowForm(FormId::frmConfig, 0);
        FrmConfig* first = &Dialog(p);
        QTest::mouseClick(OptionNamed(*first, "optStep3"), Qt::LeftButton);
        p.engine.state.Step = 5;  // not read again
        p.host.ShowForm(FormId::frmConfig, 0);
        // The same address together with a load count of one shows that the second ShowForm
        // brought back the open form instead of building another.
        QCOMPARE(&Dialog(p), first);
        QCOMPARE(p.host.Loads(FormId::frmConfig), 1);
        QCOMPARE(Checked(*first, 0), QStringLiteral("optStep3"));
    }

    void reopenedItShowsTheFieldsAfresh() {
        DialogProgram p;
        p.host.ShowForm(FormId::frmConfig, 0);
        QTest::mouseClick(OptionNamed(Dialog(p), "optStep3"), Qt::LeftButton);
        QTest::mouseClick(&Dialog(p).cmdClose(), Qt::LeftButton);
        // Lets the events posted by closing be handled before the form is loaded again.
        QCoreApplication::processEvents();
        p.host.ShowForm(FormId::frmConfig, 0);
        QCOMPARE(p.host.Loads(FormId::frmConfig), 2);
        // Back left Step at 1 in the state, and the new load reads the state, so the earlier
        // choice of optStep3 is gone.
        QCOMPARE(Checked(Dialog(p), 0), QStringLiteral("optStep1"));
    }

    // Tab, pressed for real, stops at the selected option of each group,
    // whichever it is, also after the selection has moved.
    void tabStopsAtTheSelectedOptions() {
        DialogProgram p;
        // The state is set directly and before the form is shown, since the options are chosen
        // from it at loading. Window keeps its starting value, off.
        p.engine.state.Step = 3;
        p.engine.state.Count = 5;
        p.engine.state.Reserve = 10;
        p.engine.state.Talk = kTrue;
        p.host.ShowForm(FormId::frmConfig, 0);
        QWidget& w = Dialog(p).Window();
        // Without an active window QApplication::focusWidget() is null, and the key presses below
        // would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QStringList seen;
        // Seven presses for five options and two buttons. The focus starts on Update, so the first
        // stop is Back and the last is Update again.
        for (std::size_t i = 0; i < kSettingCount + 2; ++i) {
            // The focus widget is asked for anew at each press, because the key has to go to
            // wherever the previous one led.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen.mid(0, 5), (QStringList{"cmdClose", "optStep3", "optCount5", "optReserve10", "optTalkOn"}));
        // The fixed names above prove the first five stops; this list, built from what the dialog
        // shows as checked, adds the last option and the return to Update.
        QStringList selected{QStringLiteral("cmdClose")};
        for (std::size_t g = 0; g < kSettingCount; ++g)
            selected << Checked(Dialog(p), g);
        QCOMPARE(seen, selected << QStringLiteral("cmdUpdate"));
        // Right arrow in the step group selects 5%; Tab then stops there.
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(Checked(Dialog(p), 0), QStringLiteral("optStep5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab leaves the group and Shift+Tab comes back into it. Landing on optStep5 shows that
        // the group's stop moved along with the selection.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("optStep5"));
    }

    // Alt and a frame's letter take the focus into that frame, to its
    // selected option, also when another option of it had the focus last.
    void accessKeysReachTheSelectedOption() {
        DialogProgram p;
        p.engine.state.Step = 5;
        p.engine.state.Window = kTrue;
        p.host.ShowForm(FormId::frmConfig, 0);
        FrmConfig& d = Dialog(p);
        QWidget& w = d.Window();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("optStep5"));
        QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("optWindowOn"));
        // Focus left on an option that is not selected: the key still
        // goes to the selected one.
        d.Option(0, 0).setFocus(Qt::MouseFocusReason);
        // Moving to another frame first makes the following Alt+S a real entry into the step
        // frame, whose last focused option was not the selected one.
        QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("optStep5"));
    }

    // Alt and a frame's letter take the focus into that frame, to its
    // selected option.
    void accessKeysReachTheFrames_data() {
        // The key travels through the table as an int and is turned back into Qt::Key when it is
        // pressed. The expected names are the options for the starting values, since no state is
        // set here.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focused");
        QTest::newRow("S") << int(Qt::Key_S) << QStringLiteral("optStep1");
        QTest::newRow("T") << int(Qt::Key_T) << QStringLiteral("optCount7");
        QTest::newRow("U") << int(Qt::Key_U) << QStringLiteral("optReserve0");
        QTest::newRow("V") << int(Qt::Key_V) << QStringLiteral("optTalkOff");
        QTest::newRow("W") << int(Qt::Key_W) << QStringLiteral("optWindowOff");
    }
    void accessKeysReachTheFrames() {
        QFETCH(int, key);
        QFETCH(QString, focused);
        DialogProgram p;
        p.host.ShowForm(FormId::frmConfig, 0);
        QWidget& w = Dialog(p).Window();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key(key), Qt::AltModifier);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        // The letter only moves the focus; it must not press a button and so close the dialog.
        QVERIFY(p.host.IsFormLoaded(FormId::frmConfig));
    }
};

// QTEST_MAIN supplies main with the application object and runs the private slots, pairing each
// with the slot of the same name ending in _data. The class is declared in a .cpp file, so its moc
// output has to be included after it.
QTEST_MAIN(FrmConfigTest)
#include "frm_config_test.moc"
