// The Qt test platform (the Qt forms, message boxes and help in-process,
// as the dialog tests host them) and its main form under Qt's offscreen
// platform; kelvo's own platform is resident_platform_test.cpp. A
// fake power-supply folder, a private settings folder, message boxes
// answered by the test, and the program's end caught instead of taken.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/monitor.h"
#include "core/status_text.h"
#include "platform/desktop/desktop_forms.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/frm_kelvo.h"
#include "platform/desktop/tray_area.h"
#include "platform/desktop/tray_pictures.h"
#include "platform/pictures.h"
#include "platform/qt/form_window.h"
#include "platform/qt/help_window.h"
#include "platform/qt/menu_place.h"
#include "platform/qt/message_box.h"
#include "platform/qt/screen_metrics.h"
#include "settings/settings.h"
#include "tray/tray_icons.h"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// Runs the desktop platform, the engine and the main form inside the test process and checks them
// from outside, by reading the tray's icons, the windows, the help text and the settings file.
// Most tests build a fresh Program, load frmKelvo, which adds the tray icons, and then drive it
// with a tick, a tray message or a menu item. Message boxes and the end of the program land in
// Program's boxes and ends, where the test reads them. A menu, a modal form or a real message box
// holds its caller in an event loop, so the test queues a timer first and acts from there. An
// unloaded form is deleted later, once events are processed.
struct MessageBoxSeen {
    std::string prompt;
    int style;
    std::string title;
};

// The process id keeps test runs side by side apart. Within one process the same name gives the
// same path, and what is there is wiped first, so two Programs must not be alive at once.
fs::path MakeTempDir(const char* what) {
    fs::path p = fs::temp_directory_path() / (std::string("kelvo-qt-") + what + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Replaces the whole file. The stream is a temporary that closes at the end of its statement, so
// the text is on disk before the caller goes on to have it read.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// One program: platform, engine and forms, over fake folders.
struct Program {
    // Set before the constructor body runs, which already writes the battery files below it.
    fs::path root = MakeTempDir("run");
    std::unique_ptr<DesktopPlatform> platform;
    std::unique_ptr<Engine> engine;
    std::vector<MessageBoxSeen> boxes;
    // Counts the calls to endProgram. The call returns here, so the code that asked for the end
    // runs on and may ask again.
    int ends = 0;

    // The order matters: battery files, then the platform that reads them, then the engine built
    // on the platform, then the forms, which need both. The callbacks hold this, so a Program has
    // to stay where it was made.
    Program() {
        SetBattery(false, 84);
        DesktopOptions options;
        options.powerSupplyRoot = (root / "power_supply").string();
        options.settingsDirectory = (root / "config").string();
        options.dataSearch.currentDirectory = (root / "cwd").string();
        options.dataSearch.executableDirectory = "";
        options.dataSearch.dataDirs = {(root / "share/kelvo").string()};
        options.endProgram = [this] { ++ends; };
        fs::create_directories(root / "cwd");
        platform = std::make_unique<DesktopPlatform>(CodePage::Utf8, std::move(options));
        // The views are copied into strings, because the box is looked at long after the call.
        // With IDOK as the answer to each box no event loop starts and no test waits for a person.
        platform->answerMessageBox = [this](std::string_view prompt, int style, std::string_view title) {
            boxes.push_back({std::string(prompt), style, std::string(title)});
            return IDOK;
        };
        engine = std::make_unique<Engine>(*platform);
        RegisterDesktopForms(*platform, *engine);
    }
    // The engine goes before the platform it refers to. Both are reset by hand because members
    // would otherwise outlive this body, and the folder would be removed while they still use it.
    ~Program() {
        engine.reset();
        platform.reset();
        fs::remove_all(root);
    }

    // Writes one mains supply and one battery in the layout of Linux's power_supply folder.
    // SetBattery(false, 84) gives online 0, status Discharging and capacity 84. A test may call it
    // again to change the reading under a running platform.
    void SetBattery(bool ac, int percent) {
        WriteFile(root / "power_supply/AC/type", "Mains\n");
        WriteFile(root / "power_supply/AC/online", ac ? "1\n" : "0\n");
        WriteFile(root / "power_supply/BAT0/type", "Battery\n");
        WriteFile(root / "power_supply/BAT0/status", ac ? "Charging\n" : "Discharging\n");
        WriteFile(root / "power_supply/BAT0/capacity", std::to_string(percent) + "\n");
    }

    // The form must be loaded: the pointer is followed unchecked, and the cast relies on frmKelvo
    // being registered with its real class.
    FrmKelvo& Main() { return static_cast<FrmKelvo&>(*platform->Form(FormId::frmKelvo)); }
    // Null when the tray holds no icon with this id, which is how the tests see that one was
    // removed. Look the icon up again after each change instead of keeping the pointer.
    const TrayArea::Shown* Icon(std::uint32_t id) { return platform->Tray().Find(id); }
};

// A form the test controls, to try the registry.
class ProbeForm final : public DesktopForm {
public:
    // Keeps a reference, and the destructor writes through it too, so the log must be declared
    // before the Program that owns the form.
    explicit ProbeForm(std::vector<std::string>& log) : log_(log) {}
    ~ProbeForm() override { log_.push_back("destroyed"); }
    QWidget& Window() override { return window_; }
    void Load() override { log_.push_back("load"); }
    // The callback is taken out of the member before it is called. If it unloads this same form,
    // the nested query finds the member empty and the recursion stops there.
    void QueryUnload(int reason) override {
        log_.push_back("query " + std::to_string(reason));
        if (duringQuery) std::exchange(duringQuery, nullptr)();
    }
    void Unload() override { log_.push_back("unload"); }

    std::function<void()> duringQuery;  // runs once, inside the next query

private:
    std::vector<std::string>& log_;
    QWidget window_;
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the one it is named after. A failed check returns from the function it stands in, so inside
// a lambda it leaves just the lambda.
class DesktopPlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Looks at the state before the first tick: the icons exist, but no battery reading has
    // reached them, hence the question mark and the empty tip.
    void startUpAddsBothIconsWithTheQuestionMark() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        FrmKelvo& form = p.Main();
        QVERIFY(!form.Window().isVisible());
        QVERIFY(form.Window().windowFlags() & Qt::Tool);
        QCOMPARE(form.Timeup().interval(), 1000);
        QVERIFY(form.Timeup().isActive());
        for (std::uint32_t id : {kLevelIconId, kTimeIconId}) {
            const TrayArea::Shown* icon = p.Icon(id);
            QVERIFY(icon);
            QCOMPARE(icon->picture, kPictureQuestion);
            QCOMPARE(icon->tip, std::string());
            QCOMPARE(icon->window, p.platform->FormHandle(FormId::frmKelvo));
        }
        // The level icon is added with a picture alone. Without NIF_MESSAGE it has no way to
        // report the mouse, which a later test relies on.
        QCOMPARE(p.Icon(kLevelIconId)->flags, NIF_ICON);
        QCOMPARE(p.Icon(kTimeIconId)->flags, NIF_ICON | NIF_MESSAGE | NIF_TIP);
        QCOMPARE(p.Icon(kTimeIconId)->callbackMessage, 512u);
        // Loading again runs nothing again.
        p.platform->LoadForm(FormId::frmKelvo);
        // The same address shows that the second LoadForm kept the existing form instead of
        // building another.
        QCOMPARE(&p.Main(), &form);
    }

    void ticksShowTheBatteryAndTheTip() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        // Called directly instead of waiting a second for the timer, so the test runs one tick at
        // a known moment.
        Tick(*p.engine);
        // 84 % on battery, no estimate yet: img80 with the question mark, "dc".
        QCOMPARE(p.Icon(kLevelIconId)->picture, LevelPicture(8, 5));
        QCOMPARE(p.Icon(kTimeIconId)->picture, kPictureBattery);
        // The expected tip is made from the same state, so this checks that the text reaches the
        // icon, not how it is worded. The next line rules out that both are empty.
        QCOMPARE(p.Icon(kTimeIconId)->tip, StatusText(p.engine->state));
        QVERIFY(!p.Icon(kTimeIconId)->tip.empty());
    }

    void pointingAtTheTimeIconRefreshesTheTip() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        Tick(*p.engine);
        const std::string before = p.Icon(kTimeIconId)->tip;
        // A new reading that the tick has not turned into a new point yet.
        p.engine->state.PowerStatus.BatteryLifePercent = 79;
        p.engine->state.Percent[0] = 79;
        // No tick runs between the changed reading and this message, so a new tip or picture can
        // come from the pointing alone.
        p.platform->Tray().Deliver(kTimeIconId, WM_MOUSEMOVE);
        QCOMPARE(p.Icon(kTimeIconId)->tip, StatusText(p.engine->state));
        QVERIFY(p.Icon(kTimeIconId)->tip != before);
        // The tens are cut, not rounded: 79 gives step 7, while the 84 of the first tick gave step
        // 8.
        QCOMPARE(p.Icon(kLevelIconId)->picture, LevelPicture(7, 5));
    }

    void theLevelIconAndOtherButtonsReportNothing() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        // Counts openings as they happen. Asking afterwards whether the menu is visible would miss
        // one that had opened and closed again.
        QSignalSpy shown(&p.Main().Menu(), &QMenu::aboutToShow);
        p.platform->Tray().Deliver(kLevelIconId, WM_LBUTTONDOWN);
        p.platform->Tray().Deliver(kTimeIconId, WM_RBUTTONDOWN);
        p.platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDBLCLK);
        QCOMPARE(shown.count(), 0);
        QVERIFY(p.boxes.empty());
    }

    void leftPressOpensTheMenuWithItsCheckMarks() {
        for (bool logging : {false, true}) {
            Program p;
            p.platform->LoadForm(FormId::frmKelvo);
            p.engine->state.LogActive = logging ? kTrue : kFalse;
            FrmKelvo& form = p.Main();
            QStringList captions;
            bool startChecked = false, endChecked = false, formShown = false, menuShown = false;
            bool startBox = true, endBox = true;
            int formX = 0;
            // Queued before the press, because Deliver does not return until the menu closes. The
            // lambda copies what it sees into locals, and the checks follow once the menu is gone.
            QTimer::singleShot(0, [&] {
                menuShown = form.Menu().isVisible();
                formShown = form.Window().isVisible();
                formX = form.Window().x();
                for (QAction* a : form.Menu().actions())
                    captions << a->text();
                startChecked = form.Item(0).isChecked();
                endChecked = form.Item(1).isChecked();
                // An item without its check mark shows no box either.
                startBox = form.Item(0).isCheckable();
                endBox = form.Item(1).isCheckable();
                // Ends the menu's event loop. Without it the Deliver below would never return.
                form.Menu().close();
            });
            p.platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDOWN);
            QVERIFY(menuShown);
            QCOMPARE(captions, (QStringList{QString::fromUtf8("ログ開始"), QString::fromUtf8("ログ中止"),
                                            QString::fromUtf8("条件設定"), QString::fromUtf8("バージョン"),
                                            QString::fromUtf8("ヘルプ"), QString::fromUtf8("終了")}));
            // The mark shows the current state: while not logging, the second item carries it and
            // the first has none; while logging it is the other way round.
            QCOMPARE(startChecked, logging);
            QCOMPARE(endChecked, !logging);
            QCOMPARE(startBox, logging);
            QCOMPARE(endBox, !logging);
            // Shown while the menu is open, far beyond the right edge.
            QVERIFY(formShown);
            // The left position is the screen width in pixels multiplied by the twips per pixel:
            // on a screen 800 wide at 15 twips, x is 12000. The window is visible for the menu's
            // sake, yet nobody sees it.
            QCOMPARE(formX, QGuiApplication::primaryScreen()->geometry().width() *
                                qRound(p.platform->Screen().twipsPerPixelX));
            QVERIFY(!form.Window().isVisible());
        }
    }

    // A press on the icon while the menu is open closes it and opens
    // nothing; nor does the press that closed it, handed on a moment later.
    void aPressWhileTheMenuIsOpenOnlyClosesIt() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        FrmKelvo& form = p.Main();
        int opened = 0;
        // Counting aboutToShow tells a menu that stayed open or was refused from one that closed
        // and opened again.
        QObject::connect(&form.Menu(), &QMenu::aboutToShow, [&] { ++opened; });
        // The icon reports a press while the menu is open.
        QTimer::singleShot(0, [&] { p.platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDOWN); });
        // A safety net: if the press fails to close the menu, the test goes on to fail at a check
        // instead of hanging. When the menu is closed already, this does nothing.
        QTimer::singleShot(300, [&] { form.Menu().close(); });  // if the press did not
        p.platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDOWN);
        QCOMPARE(opened, 1);
        QVERIFY(!form.Menu().isVisible());
        // A press outside the menu closes it; the host hands the same
        // press on as the icon's a moment later.
        QTimer::singleShot(0, [&] { QTest::mouseClick(&form.Menu(), Qt::LeftButton, {}, QPoint(-5, -5)); });
        QTimer::singleShot(300, [&] { form.Menu().close(); });
        // This press opens the menu for the second time, and the queued click outside closes it.
        // The press after it stands for that same click arriving through the icon, so the count
        // has to stay at 2.
        p.platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDOWN);
        QCOMPARE(opened, 2);
        p.platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDOWN);
        QCOMPARE(opened, 2);
        // Later presses open it again, as does one right after Esc.
        QTest::qWait(350);
        // The wait above lets both 300 ms timers run out, so neither can close the menu opened
        // here. It also outlasts the short time in which a press is taken for the one that closed
        // the menu.
        QTimer::singleShot(0, [&] { QTest::keyClick(&form.Menu(), Qt::Key_Escape); });
        p.platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDOWN);
        QCOMPARE(opened, 3);
        QTimer::singleShot(0, [&] { form.Menu().close(); });
        // Comes straight after the close by Esc, with no wait. No press closed the menu that time,
        // so there is none to swallow and this one opens it.
        p.platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDOWN);
        QCOMPARE(opened, 4);
    }

    // Beside the icon, never over it: below or above, from its left edge
    // or to its right edge, inside the screen.
    void theMenuOpensBesideTheIcon_data() {
        // The rows are worked out for the menu of 120 by 130 and the screen of 800 by 600 that the
        // test below uses.
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("corner");
        // From the icon's left edge the menu would reach 760 + 120 = 880, past the screen, so its
        // right edge meets the icon's at 782 and it starts at 662.
        QTest::newRow("panel at the top right") << QRect(760, 0, 22, 22) << QPoint(760 + 22 - 120, 22);
        // Below the icon there is no room for 130 rows, so the menu goes above and starts at 576 -
        // 130 = 446. The icon's right edge is 794, hence the 6 pixels left free at the side.
        QTest::newRow("panel at the bottom right") << QRect(770, 576, 24, 24) << QPoint(800 - 120 - 6, 576 - 130);
        QTest::newRow("panel at the top left") << QRect(10, 0, 22, 22) << QPoint(10, 22);
        QTest::newRow("panel at the bottom left") << QRect(0, 578, 22, 22) << QPoint(0, 578 - 130);
        QTest::newRow("a press point") << QRect(400, 100, 1, 1) << QPoint(400, 101);
        // Both rules at once on a single pixel: the right edges meet at 800 and the menu ends just
        // above row 599.
        QTest::newRow("a press point at the corner") << QRect(799, 599, 1, 1) << QPoint(800 - 120, 599 - 130);
    }
    void theMenuOpensBesideTheIcon() {
        QFETCH(QRect, icon);
        QFETCH(QPoint, corner);
        const QSize menu(120, 130);
        const QRect screen(0, 0, 800, 600);
        const QPoint at = MenuPlace(icon, menu, screen);
        QCOMPARE(at, corner);
        const QRect placed(at, menu);
        // Checked apart from the corner, so that a row with a wrong expected point cannot let a
        // menu off the screen or over the icon pass.
        QVERIFY(screen.contains(placed));
        QVERIFY(!placed.intersects(icon));
    }

    void aboutShowsTheVersionAndTheLegalNotice() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        // Items are numbered from 0 in the order of the menu: start log, stop log, settings,
        // version, help, end.
        p.Main().Item(3).trigger();
        QCOMPARE(p.boxes.size(), std::size_t(1));
        const AppInfo& app = p.platform->App();
        const std::string expected = "\"Kelvo(Task)\"  Version " + std::to_string(app.major) + "." +
                                     std::to_string(app.minor) + "  Revision " + std::to_string(app.revision) + "\r" +
                                     app.legalCopyright;
        QCOMPARE(p.boxes[0].prompt, expected);
        QCOMPARE(p.boxes[0].style, 64);
        QCOMPARE(p.boxes[0].title, std::string("Kelvoについて"));
        // The expected text is built from the same App() values, so an empty notice would have
        // matched above.
        QVERIFY(!app.legalCopyright.empty());
    }

    void aboutPromptIsBuiltPieceByPiece() {
        // Fixed values, because the test before this one takes its expectation from the running
        // program's own numbers.
        AppInfo app{"kelvo", "Kelvo", "KELVO.HLP", 2, 5, 17, "(C) someone"};
        QCOMPARE(AboutPrompt(app), std::string("\"Kelvo(Task)\"  Version 2.5  Revision 17\r(C) someone"));
    }

    // The event is the position divided by the twips per pixel, both treated as whole numbers.
    // 7694.4 / 15 is 512.96 and gives 512. At 14.4 the divisor becomes 14, so 512 * 14.4 = 7372.8
    // gives 526 instead of 512. TrayMessageToTwips has to allow for this, which the second loop
    // checks by going there and back.
    void trayEventNumbers() {
        struct Row {
            float x;
            double perPixel;
            int event;
        } const rows[] = {{7680, 15, 512}, {7695, 15, 513},    {6144, 12, 512},
                          {6156, 12, 513}, {7694.4f, 15, 512}, {512 * 14.4f, 14.4, 526}};
        for (const Row& r : rows)
            QCOMPARE(TrayEventNumber(r.x, r.perPixel), r.event);
        // What the platform hands over decodes exactly at any resolution.
        for (double perPixel : {15.0, 14.4, 12.0, 10.0, 7.5, 1440.0 / 110})
            for (std::uint32_t message : {512u, 513u, 515u, 516u})
                QCOMPARE(TrayEventNumber(TrayMessageToTwips(message, perPixel), perPixel),
                         static_cast<std::int32_t>(message));
    }

    void helpShowsTheDocumentAndQuitClosesIt() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        // Written after the form is loaded: the file is looked for when help is opened, in the
        // data folder given in the options.
        WriteFile(p.root / "share/kelvo/KELVO.HLP",
                  "<html><body><h1>Kelvo ヘルプ</h1><p>アイコンの見方</p></body></html>");
        p.Main().Item(4).trigger();
        QTextBrowser* browser = p.platform->Help().Browser();
        QVERIFY(browser && browser->isVisible());
        QVERIFY(browser->isReadOnly());
        QVERIFY(browser->toPlainText().contains(QString::fromUtf8("アイコンの見方")));
        // HELP_QUIT closes the window that the menu item opened, though the call comes from
        // outside the form.
        p.platform->WinHelpA(0, "KELVO.HLP", HELP_QUIT, 0);
        QVERIFY(!p.platform->Help().IsOpen());
    }

    void theShippedHelpCoversTheMenuAndTheSettings() {
        Program p;
        // copy_file does not create missing parent folders, so the target folder has to exist
        // first.
        fs::create_directories(p.root / "share/kelvo");
        fs::copy_file(KELVO_SOURCE_DIR "/res/help/KELVO.HLP", p.root / "share/kelvo/KELVO.HLP");
        p.platform->WinHelpA(0, "KELVO.HLP", HELP_CONTENTS, 0);
        QTextBrowser* browser = p.platform->Help().Browser();
        QVERIFY(browser && browser->isVisible());
        const QString text = browser->toPlainText();
        // These are the names a user sees in the menu, the settings and the tip. Renaming one in
        // the program means changing the help text and this list with it.
        for (const char* word : {"ログ開始", "ログ中止", "条件設定", "バージョン", "ヘルプ", "終了", "電池残量刻み",
                                 "サンプル数", "最終電池残量", "音声通知", "警告表示", "KELVO.LOG", "AC駆動中"})
            QVERIFY2(text.contains(QString::fromUtf8(word)), word);
        // Where this system keeps things, and not where Windows does.
        QVERIFY(text.contains(QStringLiteral("~/.config/kelvo.ini")));
        QVERIFY(!text.contains(QStringLiteral("APPDATA")));
    }

    void missingHelpShowsANotice() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        p.Main().Item(4).trigger();
        // No help file was put into the fresh folders. The window opens all the same, with the
        // notice as its text, and no message box is needed.
        QTextBrowser* browser = p.platform->Help().Browser();
        QVERIFY(browser && browser->isVisible());
        QCOMPARE(browser->toPlainText(), MissingHelpNotice(QStringLiteral("KELVO.HLP")));
    }

    void quitClosesHelpRemovesIconsAndEnds() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        Tick(*p.engine);
        p.Main().Item(4).trigger();
        QVERIFY(p.platform->Help().IsOpen());
        p.Main().Item(5).trigger();
        QVERIFY(!p.platform->Help().IsOpen());
        QVERIFY(!p.Icon(kLevelIconId));
        QVERIFY(!p.Icon(kTimeIconId));
        QVERIFY(!p.platform->IsFormLoaded(FormId::frmKelvo));
        // At least one, not exactly one: the caught end returns, so the shutdown carries on and
        // may reach it again.
        QVERIFY(p.ends >= 1);
        QCoreApplication::processEvents();  // the unloaded form is deleted here
    }

    void sessionEndLeavesTheIcons() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        p.Main().Item(4).trigger();
        // Unlike the menu's end item this takes nothing down: the end is asked for once, and the
        // icons and the help window are left as they are.
        p.platform->SessionEnding();
        QCOMPARE(p.ends, 1);
        QVERIFY(p.Icon(kLevelIconId));
        QVERIFY(p.Icon(kTimeIconId));
        QVERIFY(p.platform->Help().IsOpen());
    }

    void settingsGoToTheIniFile() {
        Program p;
        p.platform->SaveSetting("kelvo", "BATTERY", "Step", "2");
        p.platform->SaveSetting("kelvo", "BATTERY", "Talk", "-1");
        // The default passed here differs from the saved value, so getting the default back would
        // fail. Count, on the next line, was never saved and does return its default.
        QCOMPARE(p.platform->GetSetting("kelvo", "BATTERY", "Step", "1"), std::string("2"));
        QCOMPARE(p.platform->GetSetting("kelvo", "BATTERY", "Count", "5"), std::string("5"));
        // Read from disk while the platform is still alive, which shows that a setting is written
        // when it is saved and not at the end.
        std::ifstream in(p.root / "config/kelvo.ini");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QVERIFY(text.find("[BATTERY]") != std::string::npos);
        QVERIFY(text.find("Step=2") != std::string::npos);
        // The name of this test executable. Renaming the build target breaks the check.
        QCOMPARE(p.platform->App().exeName, std::string("kelvo_desktop_qt_tests"));
    }

    void screenMetricsAreInTwips() {
        Program p;
        QScreen* screen = QGuiApplication::primaryScreen();
        const ScreenMetrics m = p.platform->Screen();
        // An inch has 1440 twips, so 96 dots per inch give 1440 / 96 = 15 twips per pixel, and a
        // screen 800 pixels wide measures 12000 twips.
        QCOMPARE(m.twipsPerPixelX, 1440.0 / screen->logicalDotsPerInchX());
        if (qFuzzyCompare(screen->logicalDotsPerInchX(), 96.0)) QCOMPARE(m.twipsPerPixelX, 15.0);
        QCOMPARE(m.widthTwips, screen->geometry().width() * m.twipsPerPixelX);
        QCOMPARE(m.heightTwips, screen->geometry().height() * m.twipsPerPixelY);
    }

    void powerStatusComesFromTheFolder() {
        Program p;
        SYSTEM_POWER_STATUS s;
        p.platform->GetSystemPowerStatus(s);
        QCOMPARE(int(s.ACLineStatus), 0);
        QCOMPARE(int(s.BatteryLifePercent), 84);
        // The files change under the running platform, and the next call has to return the new
        // values, so a reading must not be kept from one call to the next.
        p.SetBattery(true, 85);
        p.platform->GetSystemPowerStatus(s);
        QCOMPARE(int(s.ACLineStatus), 1);
        QCOMPARE(int(s.BatteryLifePercent), 85);
    }

    void messageBoxStyles() {
        struct Row {
            int style;
            bool okCancel;
            // The style is a sum of an icon and a set of buttons: 33 is 32 for the question mark
            // plus 1 for OK and Cancel. The other rows add 0 for the buttons and so have OK alone.
            int icon;
        } const rows[] = {{16, false, QMessageBox::Critical},
                          {33, true, QMessageBox::Question},
                          {48, false, QMessageBox::Warning},
                          {64, false, QMessageBox::Information},
                          {0, false, QMessageBox::NoIcon}};
        for (const Row& r : rows) {
            const MessageBoxLook look = LookOfStyle(r.style);
            QCOMPARE(look.okCancel, r.okCancel);
            QCOMPARE(look.icon, r.icon);
        }
    }

    void aRealMessageBoxAnswersWithItsButton() {
        // Press the buttons the way a person would, once the box is up.
        for (int answer : {IDOK, IDCANCEL}) {
            // ShowMessageBox blocks until a button is pressed, so the presses are queued before it
            // is called. The delay gives the box time to become the active modal window.
            QTimer::singleShot(50, [answer] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                // The prompt is passed with a carriage return between its lines, and the box has
                // to show a line feed there.
                QCOMPARE(box->text(), QString::fromUtf8("ログを終了します\n二行目"));
                QCOMPARE(box->buttons().size(), 2);
                // The dialogs' font, and no minimise or maximise button.
                const QFont dialogs = FormFont(FormScreenMetrics());
                // The name Qt itself gives to the text label inside a QMessageBox; there is no
                // public accessor for it.
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                QVERIFY(label);
                QCOMPARE(label->font().family(), dialogs.family());
                QCOMPARE(label->font().pixelSize(), dialogs.pixelSize());
                QVERIFY(!(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
                // Minimised anyway (by a window manager that ignores the
                // hints), a press on the tray icon brings it back.
                box->showMinimized();
                QVERIFY(RaiseOpenMessageBox());
                QVERIFY(!(box->windowState() & Qt::WindowMinimized));
                // Picks one of the two buttons: for IDOK the one labelled OK, for IDCANCEL the one
                // that is not. The click ends the box's loop and so the call below.
                for (QAbstractButton* b : box->buttons())
                    if ((answer == IDOK) == (b->text() == QStringLiteral("OK"))) b->click();
            });
            QCOMPARE(ShowMessageBox(QString::fromUtf8("ログを終了します\r二行目"), 33, QStringLiteral("Kelvo"), {}),
                     answer);
        }
    }

    void picturesScaleCrisply() {
        TrayPictures pictures;
        const QImage& art = pictures.Image(LevelPicture(8, 5));
        QCOMPARE(art.size(), QSize(16, 16));
        // The art is 16 pixels square and grows by whole factors, with the rest split into an even
        // border: 40 holds it twice, and (40 - 32) / 2 leaves 4 on each side.
        struct Row {
            int size, scale, offset;
        } const rows[] = {{16, 1, 0}, {22, 1, 3}, {24, 1, 4}, {32, 2, 0}, {48, 3, 0}, {64, 4, 0}, {40, 2, 4}};
        for (const Row& r : rows) {
            const QImage out = ScaleCrisp(art, QSize(r.size, r.size));
            QCOMPARE(out.size(), QSize(r.size, r.size));
            for (int y = 0; y < r.size; ++y)
                for (int x = 0; x < r.size; ++x) {
                    const int ax = (x - r.offset) / r.scale, ay = (y - r.offset) / r.scale;
                    // The offset is compared separately because integer division rounds towards
                    // zero: at size 40, x = 3 gives (3 - 4) / 2 = 0, which would pass for the
                    // first column of the art. Pixels in the border must be fully transparent.
                    const bool inside = x >= r.offset && y >= r.offset && ax < 16 && ay < 16;
                    const QRgb expected = inside ? art.pixel(ax, ay) : 0u;
                    if (out.pixel(x, y) != expected)
                        QFAIL(qPrintable(QStringLiteral("size %1 at %2,%3").arg(r.size).arg(x).arg(y)));
                }
            // The tray asks the icon, not ScaleCrisp, so the icon has to deliver the same pixels.
            // The conversion is needed because a pixmap may hold another image format.
            const QPixmap pm = pictures.Icon(LevelPicture(8, 5)).pixmap(QSize(r.size, r.size));
            QCOMPARE(pm.toImage().convertToFormat(QImage::Format_ARGB32), out);
        }
        QVERIFY(pictures.Icon(0).isNull());
        QVERIFY(pictures.Image(101).isNull());
    }

    void formRegistryLoadsOnceAndUnloadsSafely() {
        std::vector<std::string> log;  // outlives the forms that write to it
        Program p;
        // Takes the place of the factory that RegisterDesktopForms gave for this id. The log
        // proves that the probe is the form in use.
        p.platform->RegisterForm(FormId::frm30min, [&] { return std::make_unique<ProbeForm>(log); });
        // Showing a form that is not loaded loads it first. The two calls after it find it loaded
        // and add nothing to the log.
        p.platform->ShowForm(FormId::frm30min, 0);
        p.platform->LoadForm(FormId::frm30min);
        p.platform->ShowForm(FormId::frm30min, 0);
        QCOMPARE(log, (std::vector<std::string>{"load"}));
        QVERIFY(p.platform->IsFormLoaded(FormId::frm30min));
        QVERIFY(p.platform->Form(FormId::frm30min)->Window().isVisible());
        QVERIFY(p.platform->FormHandle(FormId::frm30min) != 0);
        p.platform->UnloadForm(FormId::frm30min);
        QVERIFY(!p.platform->IsFormLoaded(FormId::frm30min));
        QCOMPARE(p.platform->FormHandle(FormId::frm30min), HWND(0));
        // Unloading asks first, with reason 1, and then unloads. The object still exists at this
        // point; it is destroyed when events are next processed, so code running inside the form
        // is not left without it.
        QCOMPARE(log, (std::vector<std::string>{"load", "query 1", "unload"}));
        QCoreApplication::processEvents();
        QCOMPARE(log.back(), std::string("destroyed"));
    }

    // The registry looks again after each event it runs: a form unloaded
    // from its own query is unloaded once, by the inner call.
    void aFormUnloadedFromItsOwnQueryIsUnloadedOnce() {
        std::vector<std::string> log;
        Program p;
        p.platform->RegisterForm(FormId::frm30min, [&] {
            auto form = std::make_unique<ProbeForm>(log);
            // Runs inside the outer UnloadForm, at its query, and unloads the same form from
            // there.
            form->duringQuery = [&p] { p.platform->UnloadForm(FormId::frm30min); };
            return form;
        });
        p.platform->LoadForm(FormId::frm30min);
        // The probe sets no icon of its own, so this one comes from the platform.
        QVERIFY(!p.platform->Form(FormId::frm30min)->Window().windowIcon().isNull());
        p.platform->UnloadForm(FormId::frm30min);
        QVERIFY(!p.platform->IsFormLoaded(FormId::frm30min));
        QCoreApplication::processEvents();
        // The outer call logs the first query, and the inner one logs the second, then the unload.
        // Back in the outer call the form is no longer loaded, so there is no second unload.
        QCOMPARE(log, (std::vector<std::string>{"load", "query 1", "query 1", "unload", "destroyed"}));
    }

    void aFormWithoutFactoryIsNotLoaded() {
        Program p;
        DesktopOptions options;
        options.powerSupplyRoot = (p.root / "power_supply").string();
        options.settingsDirectory = (p.root / "config").string();
        // A platform without RegisterDesktopForms, so no id has a factory. The Program merely
        // lends its folders.
        DesktopPlatform bare(CodePage::Utf8, std::move(options));
        bare.ShowForm(FormId::frmStart, 0);
        QVERIFY(!bare.IsFormLoaded(FormId::frmStart));
        QCOMPARE(bare.FormHandle(FormId::frmStart), HWND(0));
        // Nothing is loaded under this id, and the call has to cope with that.
        bare.UnloadForm(FormId::frmStart);
    }

    // The error rule of platform/platform.h, as the desktop meets it.
    void failuresSetTheErrorNumber() {
        Program p;
        // The error number stays until it is cleared, so each part starts from a known state. The
        // bare platform below has an errors object of its own.
        p.platform->errors.Clear();
        DesktopOptions options;
        options.powerSupplyRoot = (p.root / "power_supply").string();
        options.settingsDirectory = (p.root / "config").string();
        DesktopPlatform bare(CodePage::Utf8, std::move(options));
        bare.LoadForm(FormId::frmStart);
        QCOMPARE(bare.errors.Number, err::kOutOfMemory);

        // A settings folder that is a file: nothing can be saved.
        WriteFile(p.root / "config", "not a folder");
        ReadSettings(*p.engine);
        // Reading settings that cannot be reached is not an error. The same folder fails with a
        // number once something is to be saved.
        QCOMPARE(p.platform->errors.Number, 0);
        SaveSettings(*p.engine);
        QCOMPARE(p.platform->errors.Number, err::kPermissionDenied);

        // No sound output to take a sound.
        p.platform->errors.Clear();
        // Points the PulseAudio client at a socket that does not exist, so the failure does not
        // depend on the sound hardware of the machine running the test.
        qputenv("PULSE_SERVER", "unix:" + QByteArray::fromStdString((p.root / "no-server").string()));
        p.platform->PlaySoundA("30MIN.WAV");
        qunsetenv("PULSE_SERVER");
        QCOMPARE(p.platform->errors.Number, err::kDeviceIO);
    }

    void menuItemsReachTheLogCommandsAndTheSettings() {
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        FrmKelvo& form = p.Main();
        // Not logging: "ログ中止" does nothing at all, "ログ開始" opens frmStart.
        form.Item(1).trigger();
        QVERIFY(p.boxes.empty());
        // The dialog is shown modeless, so the trigger returns and the checks can run while it is
        // open.
        form.Item(0).trigger();
        QVERIFY(p.platform->IsFormLoaded(FormId::frmStart));
        QVERIFY(p.platform->Form(FormId::frmStart)->Window().isVisible());
        // Logging: "ログ開始" only says so.
        p.engine->state.LogActive = kTrue;
        form.Item(0).trigger();
        QCOMPARE(p.boxes.size(), std::size_t(1));
        QCOMPARE(p.boxes[0].prompt, std::string("ログは開始されています"));
        // 48 is the warning icon with OK alone, as messageBoxStyles has it.
        QCOMPARE(p.boxes[0].style, 48);
        // "条件設定" shows the settings dialog, modeless.
        form.Item(2).trigger();
        QVERIFY(p.platform->IsFormLoaded(FormId::frmConfig));
        QVERIFY(p.platform->Form(FormId::frmConfig)->Window().isVisible());
        QVERIFY(!p.platform->Form(FormId::frmConfig)->Window().isModal());
    }

    void modalShowReturnsWhenTheFormIsHidden() {
        std::vector<std::string> log;  // outlives the forms that write to it
        Program p;
        p.platform->RegisterForm(FormId::frmConfig, [&] { return std::make_unique<ProbeForm>(log); });
        bool wasModal = false;
        // Queued first, because the modal ShowForm below does not return while the form is
        // visible. By the time the timer runs, that call has created the form, so Form() finds it.
        QTimer::singleShot(0, [&] {
            wasModal = p.platform->Form(FormId::frmConfig)->Window().isModal();
            p.platform->HideForm(FormId::frmConfig);
        });
        p.platform->ShowForm(FormId::frmConfig, 1);
        QVERIFY(wasModal);
        // Hiding ends the modal call but does not unload: the form can still be reached here, its
        // window merely invisible.
        QVERIFY(!p.platform->Form(FormId::frmConfig)->Window().isVisible());
    }

    void trayIgnoresRepeatsAndUnknownIds() {
        Program p;
        TrayArea& tray = p.platform->Tray();
        NOTIFYICONDATA d{};
        d.cbSize = 88;
        d.uID = 7;
        d.uFlags = NIF_ICON | NIF_TIP;
        d.hIcon = kPictureACLine;
        SetTip(d, "AC駆動中(100%)", CodePage::Utf8);
        // The order is the test: an icon not yet added can be neither changed nor removed, adding
        // works once, and a second add with the same id is refused.
        QVERIFY(!tray.Notify(NIM_MODIFY, d));
        QVERIFY(!tray.Notify(NIM_DELETE, d));
        QVERIFY(tray.Notify(NIM_ADD, d));
        QVERIFY(!tray.Notify(NIM_ADD, d));
        QCOMPARE(tray.Find(7)->tip, std::string("AC駆動中(100%)"));
        // Without NIF_MESSAGE the icon reports nothing.
        tray.Deliver(7, WM_LBUTTONDOWN);
        QVERIFY(tray.Notify(NIM_DELETE, d));
        QVERIFY(!tray.Find(7));
    }

    void tipsInShiftJisAreDecoded() {
        Program p;
        DesktopOptions options;
        options.powerSupplyRoot = (p.root / "power_supply").string();
        options.settingsDirectory = (p.root / "config").string();
        DesktopPlatform sjis(CodePage::Cp932, std::move(options));
        NOTIFYICONDATA d{};
        d.uID = 2;
        d.uFlags = NIF_TIP;
        SetTip(d, "０：３５(84%)", CodePage::Cp932);
        // Makes sure the tip really holds Shift JIS bytes. If they were still UTF-8, the last
        // check could pass without any decoding.
        QVERIFY(TipBytes(d) != std::string_view("０：３５(84%)"));
        sjis.Shell_NotifyIconA(NIM_ADD, d);
        QCOMPARE(sjis.Tray().Find(2)->tip, std::string("０：３５(84%)"));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The tests open and close windows all the time. With Qt's default, closing the last one could
    // ask the application to quit and end an event loop that a later test is waiting in.
    app.setQuitOnLastWindowClosed(false);
    DesktopPlatformTest test;
    // Returns the number of failed tests, so the process ends with 0 when they all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_platform_test.moc"
