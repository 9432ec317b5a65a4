// The dialogs reached the way the user reaches them: the desktop platform,
// the main form and its tray menu, under Qt's offscreen platform. Message
// boxes are answered by the test.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/monitor.h"
#include "platform/desktop/desktop_forms.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/frm_kelvo.h"
#include "platform/desktop/tray_area.h"
#include "platform/qt/alert_window.h"
#include "platform/qt/frm_config.h"
#include "platform/qt/frm_start.h"
#include "tray/tray_icons.h"
#include "warn/warnings.h"

using namespace kelvo;

namespace {

// Item numbers as FrmKelvo::Item takes them, so they have to follow the order in which that form
// numbers its menu.
constexpr int kStart = 0, kEnd = 1, kConfig = 2;

// One complete program run against a temporary directory, so each test starts from the same files.
// root is declared first and therefore destroyed last, after the platform and engine that use
// paths below it.
struct Program {
    QTemporaryDir root;
    std::unique_ptr<DesktopPlatform> platform;
    std::unique_ptr<Engine> engine;
    std::vector<std::string> boxes;
    std::deque<int> answers;

    Program() {
        const std::string r = root.path().toStdString();
        // A machine off the mains with its battery at 85 percent, written before the platform is
        // built on this directory.
        Write(r + "/power_supply/AC/type", "Mains\n");
        Write(r + "/power_supply/AC/online", "0\n");
        Write(r + "/power_supply/BAT0/type", "Battery\n");
        Write(r + "/power_supply/BAT0/status", "Discharging\n");
        Write(r + "/power_supply/BAT0/capacity", "85\n");
        DesktopOptions options;
        options.powerSupplyRoot = r + "/power_supply";
        options.settingsDirectory = r + "/config";
        options.dataSearch.currentDirectory = r;
        options.dataSearch.executableDirectory = "";
        options.dataSearch.dataDirs = {};
        options.endProgram = [] {};
        platform = std::make_unique<DesktopPlatform>(CodePage::Utf8, std::move(options));
        // Each box is recorded as its prompt, a space and the style number, as in "ログを終了します 33". A
        // queued answer is used up by one box; with the queue empty the reply is IDOK, so a test
        // queues answers only where the reply matters.
        platform->answerMessageBox = [this](std::string_view prompt, int style, std::string_view) {
            boxes.push_back(std::string(prompt) + " " + std::to_string(style));
            int answer = IDOK;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return answer;
        };
        // The engine is built on the platform and the forms are registered with both, so loading
        // the main form comes last.
        engine = std::make_unique<Engine>(*platform);
        RegisterDesktopForms(*platform, *engine);
        platform->LoadForm(FormId::frmKelvo);
    }
    ~Program() {
        // The engine goes before the platform it was built on. Both are gone before boxes and
        // answers are destroyed, which the message box callback reaches through this.
        engine.reset();
        platform.reset();
    }
    static void Write(const std::string& path, const std::string& text) {
        // An ofstream creates no directories, so the part before the last slash is made first;
        // path must contain a slash.
        QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
        std::ofstream(path) << text;
    }

    FrmKelvo& Main() { return *dynamic_cast<FrmKelvo*>(platform->Form(FormId::frmKelvo)); }

    // A left press on the time icon opens the menu; this chooses the item.
    // Returns the check marks of the two log items as the menu showed them.
    std::pair<bool, bool> Choose(int item) {
        std::pair<bool, bool> marks;
        // Queued before the press because the menu holds Deliver until it closes. The lambda
        // refers to the locals marks and item, so it has to run before Choose returns.
        QTimer::singleShot(0, [&] {
            FrmKelvo& form = Main();
            // Read before the trigger, since the chosen item may itself stop the log.
            marks = {form.Item(kStart).isChecked(), form.Item(kEnd).isChecked()};
            form.Item(item).trigger();
            form.Menu().close();
        });
        platform->Tray().Deliver(kTimeIconId, WM_LBUTTONDOWN);
        return marks;
    }
};

}  // namespace

class MenuDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void startLogThroughTheMenuAndStopIt() {
        Program p;
        const QString path = p.root.filePath(QStringLiteral("menu.log"));

        auto marks = p.Choose(kStart);
        QCOMPARE(marks, std::make_pair(false, true));  // not logging: the mark at ログ中止
        auto* start = dynamic_cast<FrmStart*>(p.platform->Form(FormId::frmStart));
        QVERIFY(start);
        QVERIFY(start->Window().isVisible());
        QCOMPARE(start->txtFile().text(), QStringLiteral("KELVO.LOG"));

        // Chosen again while open: the same dialog with what was typed.
        start->txtFile().setText(path);
        p.Choose(kStart);
        // The same pointer and the typed path show that the open form was reused; a new one would
        // show KELVO.LOG again.
        QCOMPARE(p.platform->Form(FormId::frmStart), start);
        QCOMPARE(start->txtFile().text(), path);
        QVERIFY(p.boxes.empty());

        // A successful start unloads the form, so the start pointer is not used after this click.
        QTest::mouseClick(&start->cmdStart(), Qt::LeftButton);
        QCOMPARE(p.boxes, (std::vector<std::string>{"ログを開始しました 64"}));
        QVERIFY(!p.platform->IsFormLoaded(FormId::frmStart));
        QCOMPARE(p.engine->state.LogActive, kTrue);

        marks = p.Choose(kStart);  // logging: the mark at ログ開始, and a warning
        QCOMPARE(marks, std::make_pair(true, false));
        QCOMPARE(p.boxes.back(), std::string("ログは開始されています 48"));
        QVERIFY(!p.platform->IsFormLoaded(FormId::frmStart));

        p.answers = {IDCANCEL};
        p.Choose(kEnd);
        QCOMPARE(p.boxes.back(), std::string("ログを終了します 33"));
        QCOMPARE(p.engine->state.LogActive, kTrue);
        p.answers = {IDOK};
        p.Choose(kEnd);
        QCOMPARE(p.engine->state.LogActive, kFalse);
        marks = p.Choose(kEnd);  // not logging: nothing at all
        QCOMPARE(marks, std::make_pair(false, true));
        // Four boxes: started, already started, the end question cancelled, the end question
        // confirmed. The last choice added none.
        QCOMPARE(p.boxes.size(), std::size_t(4));
    }

    void settingsThroughTheMenu() {
        Program p;
        p.Choose(kConfig);
        auto* config = dynamic_cast<FrmConfig*>(p.platform->Form(FormId::frmConfig));
        QVERIFY(config);
        QVERIFY(config->Window().isVisible());
        QTest::mouseClick(&config->Option(0, 1), Qt::LeftButton);  // 3%
        p.Choose(kConfig);
        QCOMPARE(p.platform->Form(FormId::frmConfig), config);
        QVERIFY(config->Option(0, 1).isChecked());
        QTest::mouseClick(&config->cmdUpdate(), Qt::LeftButton);
        QVERIFY(!p.platform->IsFormLoaded(FormId::frmConfig));
        QCOMPARE(p.engine->state.Step, std::int16_t(3));
        QCOMPARE(p.platform->GetSetting(p.platform->App().exeName, "BATTERY", "Step", ""), std::string("3"));
    }

    void theWarningsOpenTheAlertWindows() {
        Program p;
        p.engine->state.Window = kTrue;
        // Seconds left: 1800 / 60 = 30, then 15 and 5 minutes, in falling order as a draining
        // battery passes them. One check at each value opens the form for that time.
        for (std::int32_t remaining : {1800, 900, 300}) {
            p.engine->state.Remaining = remaining;
            CheckWarnings(*p.engine);
        }
        for (FormId f : {FormId::frm30min, FormId::frm15min, FormId::frm05min}) {
            auto* alert = dynamic_cast<AlertWindow*>(p.platform->Form(f));
            QVERIFY2(alert, FormName(f));
            QVERIFY(alert->Window().isVisible());
        }
        dynamic_cast<AlertWindow*>(p.platform->Form(FormId::frm15min))->cmdOK().click();
        QVERIFY(!p.platform->IsFormLoaded(FormId::frm15min));
    }
};

QTEST_MAIN(MenuDialogsTest)
#include "menu_dialogs_test.moc"
