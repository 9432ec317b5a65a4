// kelvo's own platform and hidden main form, with no display and no tray
// host: a fake power-supply folder, a private settings folder, and the
// windows' process stood in for by a recorder (its side is tested with the
// real kelvo-ui in tests/ui/). The program's end is caught instead of taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/monitor.h"
#include "core/status_text.h"
#include "platform/desktop/resident_main_form.h"
#include "platform/desktop/resident_platform.h"
#include "platform/desktop/resident_windows.h"
#include "platform/form_geometry.h"
#include "platform/linux/event_loop.h"
#include "platform/pictures.h"
#include "settings/settings.h"
#include "tray/main_form_logic.h"
#include "tray/tray_icons.h"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// Runs the resident program inside the test process and checks what reaches its edges: the tray
// icons, the requests to the windows' process, the settings file and the error number. Program
// wires loop, platform, engine and main form together over a temporary folder. A test loads the
// main form, which adds the icons, then delivers a mouse message to one of them; the form's answer
// lands in RecordedWindows, whose kept callback plays the person choosing from the menu. A menu
// choice therefore needs a press before it each time.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the caller goes on to read it.
    std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, so callers look for expected text instead of
// checking for failure.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the windows' process was asked for.
class RecordedWindows final : public ResidentWindows {
public:
    struct Box {
        std::string prompt;
        int style;
        std::string title;
    };
    std::vector<Box> boxes;
    // Forms, tips, raising the box and quitting help are logged here in order. Message boxes,
    // menus and help requests are kept in their own members and leave no entry, so an empty list
    // alone does not mean that nothing was asked for.
    std::vector<std::string> calls;
    std::vector<MenuRequest> menus;
    // Belongs to the menu opened last and is empty once it has been used.
    UiLink::MenuChosen menuChosen;
    std::optional<std::pair<std::string, std::string>> help;  // path, name
    std::vector<FormId> loaded;

    // A repeated load is logged again, but the form is listed only once.
    bool LoadForm(FormId form) override {
        calls.push_back(std::string("load ") + FormName(form));
        if (!IsFormLoaded(form)) loaded.push_back(form);
        return true;
    }
    // Loads first, so showing leaves two entries, such as "load frmStart" and then "show
    // frmStart". Tests look at the last one; as a modal form would end in " modal", an exact match
    // also proves that the form was shown modeless.
    bool ShowForm(FormId form, bool modal) override {
        LoadForm(form);
        calls.push_back(std::string("show ") + FormName(form) + (modal ? " modal" : ""));
        return true;
    }
    // Hiding leaves the form loaded; only UnloadForm takes it off the list.
    void HideForm(FormId form) override { calls.push_back(std::string("hide ") + FormName(form)); }
    void UnloadForm(FormId form) override {
        calls.push_back(std::string("unload ") + FormName(form));
        std::erase(loaded, form);
    }
    bool IsFormLoaded(FormId form) const override {
        return std::find(loaded.begin(), loaded.end(), form) != loaded.end();
    }
    // A made-up handle that differs from form to form, and 0 for a form that is not loaded.
    HWND FormHandle(FormId form) const override { return IsFormLoaded(form) ? 100 + static_cast<HWND>(form) : 0; }
    // Answers OK at once, so the caller never waits. It does not set boxUp: a test that wants a
    // box still open sets that itself.
    int MsgBox(std::string_view prompt, int style, std::string_view title) override {
        boxes.push_back({std::string(prompt), style, std::string(title)});
        return IDOK;
    }
    // A box the person has not answered yet.
    bool boxUp = false;
    bool MessageBoxOpen() const override { return boxUp; }
    void RaiseMessageBox() override { calls.push_back("raise box"); }
    void ShowHelp(const std::string& path, const std::string& name) override { help = {path, name}; }
    void QuitHelp() override {
        calls.push_back("quit help");
        help.reset();
    }
    // Returns at once with the menu unanswered; the test answers later through Choose or by
    // calling menuChosen itself.
    void PopupMenu(const MenuRequest& request, UiLink::MenuChosen chosen) override {
        menus.push_back(request);
        menuChosen = std::move(chosen);
    }
    bool MenuOpen() const override { return false; }
    void ShowTip(std::string_view text, int, int) override { calls.push_back("tip " + std::string(text)); }
    void HideTip() override { calls.push_back("hide tip"); }

    // The person chooses an item of the menu last opened.
    void Choose(MenuItem item) {
        // A failed assertion leaves only this function, not the test that called it. It fails when
        // no press has opened a menu since the last choice.
        ASSERT_TRUE(menuChosen);
        // The member is emptied before the callback runs, so a menu opened from within the
        // callback would keep its own callback, and one menu cannot be answered twice.
        std::exchange(menuChosen, nullptr)(item);
    }
};

// One program: loop, platform, engine and main form over fake folders.
struct Program {
    fs::path root;
    // The loop and the recorder are declared before the platform that is given them, so they are
    // destroyed after it.
    EventLoop loop;
    RecordedWindows windows;
    std::unique_ptr<ResidentPlatform> platform;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<FrmKelvoResident> form;
    // Counts requests to end the program; the test process itself goes on.
    int ends = 0;

    explicit Program(CodePage codePage = CodePage::Utf8, bool withWindows = true) {
        // The process number keeps parallel runs apart, and the counter keeps apart the several
        // Programs of one run.
        root = fs::temp_directory_path() /
               ("kelvo-resident-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A run that broke off may have left a folder under the same process number.
        fs::remove_all(root);
        fs::create_directories(root / "cwd");
        // The battery files are written before the platform exists, so its first reading already
        // finds 84 % on battery.
        SetBattery(false, 84);
        ResidentOptions options;
        options.powerSupplyRoot = (root / "power_supply").string();
        options.settingsDirectory = (root / "config").string();
        options.dataSearch.currentDirectory = (root / "cwd").string();
        options.dataSearch.executableDirectory = "";
        options.dataSearch.dataDirs = {(root / "share/kelvo").string()};
        // Holds a pointer to this Program, which therefore must stay where it was built.
        options.endProgram = [this] { ++ends; };
        // The null pointer stands where the X connection would go: the platform runs without a
        // display.
        platform = std::make_unique<ResidentPlatform>(codePage, loop, nullptr, std::move(options));
        if (withWindows) platform->SetWindows(&windows);
        engine = std::make_unique<Engine>(*platform);
        form = std::make_unique<FrmKelvoResident>(*engine, *platform);
        // The platform gets a plain pointer; the form stays owned by this Program.
        platform->SetMainForm(form.get());
    }
    ~Program() {
        // Taken down in the reverse order of building, since the form was built on the engine and
        // the platform, and the engine on the platform. The folder goes last, when nothing uses it
        // any more.
        form.reset();
        engine.reset();
        platform.reset();
        fs::remove_all(root);
    }

    // Lays out the files as Linux does under /sys/class/power_supply, each value ending in a
    // newline. The one flag sets both the mains and the battery's status, so the two cannot
    // contradict each other. May be called again in the middle of a test to change the reading.
    void SetBattery(bool ac, int percent) {
        WriteFile(root / "power_supply/AC/type", "Mains\n");
        WriteFile(root / "power_supply/AC/online", ac ? "1\n" : "0\n");
        WriteFile(root / "power_supply/BAT0/type", "Battery\n");
        WriteFile(root / "power_supply/BAT0/status", ac ? "Charging\n" : "Discharging\n");
        WriteFile(root / "power_supply/BAT0/capacity", std::to_string(percent) + "\n");
    }

    // Null when the tray has no icon of that number, which is how the tests see that one was
    // removed.
    const ResidentTray::Shown* Icon(std::uint32_t id) { return platform->Tray().Find(id); }
    void Press(std::uint32_t id, std::uint32_t message) { platform->Tray().Deliver(id, message); }

    static inline int counter = 0;
};

TEST(ResidentPlatform, StartUpAddsBothIconsWithTheQuestionMarkAndTicksEverySecond) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    EXPECT_TRUE(p.platform->IsFormLoaded(FormId::frmKelvo));
    for (std::uint32_t id : {kLevelIconId, kTimeIconId}) {
        const ResidentTray::Shown* icon = p.Icon(id);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->picture, kPictureQuestion);
        EXPECT_EQ(icon->tip, "");
        EXPECT_EQ(icon->window, p.platform->FormHandle(FormId::frmKelvo));
    }
    // The level icon asks for no messages, so presses on it go nowhere; only the time icon has a
    // callback and a tip.
    EXPECT_EQ(p.Icon(kLevelIconId)->flags, NIF_ICON);
    EXPECT_EQ(p.Icon(kTimeIconId)->flags, NIF_ICON | NIF_MESSAGE | NIF_TIP);
    EXPECT_EQ(p.Icon(kTimeIconId)->callbackMessage, 512u);
    // Loading again runs nothing again.
    const ResidentTray::Shown before = *p.Icon(kTimeIconId);
    p.platform->LoadForm(FormId::frmKelvo);
    EXPECT_EQ(p.Icon(kTimeIconId)->window, before.window);

    // The timer's first tick, a second on: 84 % on battery.
    const auto started = EventLoop::Clock::now();
    // The time limit is part of the condition, so a timer that never fires ends in a failed check
    // below instead of a hanging test.
    EXPECT_TRUE(p.loop.RunUntil([&] {
        return p.Icon(kLevelIconId)->picture != kPictureQuestion ||
               EventLoop::Clock::now() - started > std::chrono::seconds(5);
    }));
    const auto took = EventLoop::Clock::now() - started;
    // The first argument is the tens of the charge: 84 gives 8, and 79 in a later test gives 7.
    EXPECT_EQ(p.Icon(kLevelIconId)->picture, LevelPicture(8, 5));
    // A little under a second is allowed because the clock was read only after the form had been
    // loaded.
    EXPECT_GE(took, std::chrono::milliseconds(900));
}

TEST(ResidentPlatform, TicksShowTheBatteryAndTheTip) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    // Calls the tick directly, so the test need not run the loop or wait for the timer.
    Tick(*p.engine);
    // 84 % on battery, no estimate yet: img80 with the question mark, "dc".
    EXPECT_EQ(p.Icon(kLevelIconId)->picture, LevelPicture(8, 5));
    EXPECT_EQ(p.Icon(kTimeIconId)->picture, kPictureBattery);
    EXPECT_EQ(p.Icon(kTimeIconId)->tip, StatusText(p.engine->state));
    // The expected tip comes from the same function as the real one, so two empty texts would also
    // be equal; this rules that out.
    EXPECT_FALSE(p.Icon(kTimeIconId)->tip.empty());
}

TEST(ResidentPlatform, PointingAtTheTimeIconRefreshesTheTip) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    Tick(*p.engine);
    const std::string before = p.Icon(kTimeIconId)->tip;
    // A new reading that the tick has not turned into a new point yet.
    p.engine->state.PowerStatus.BatteryLifePercent = 79;
    // The state is changed behind the tick's back. Only the pointing below can bring the new value
    // to the icons.
    p.engine->state.Percent[0] = 79;
    p.Press(kTimeIconId, WM_MOUSEMOVE);
    EXPECT_EQ(p.Icon(kTimeIconId)->tip, StatusText(p.engine->state));
    EXPECT_NE(p.Icon(kTimeIconId)->tip, before);
    // Pointing at the time icon redraws the level icon as well.
    EXPECT_EQ(p.Icon(kLevelIconId)->picture, LevelPicture(7, 5));
    EXPECT_TRUE(p.windows.menus.empty());
}

TEST(ResidentPlatform, TheLevelIconAndOtherButtonsReportNothing) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    p.Press(kLevelIconId, WM_LBUTTONDOWN);
    // The time icon does report these, unlike the level icon, but the form opens a menu only for a
    // single left press.
    p.Press(kTimeIconId, WM_RBUTTONDOWN);
    p.Press(kTimeIconId, WM_MBUTTONDOWN);
    p.Press(kTimeIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(p.windows.menus.empty());
    EXPECT_TRUE(p.windows.boxes.empty());
}

TEST(ResidentPlatform, LeftPressOpensTheMenuWithItsCheckMarks) {
    // Exactly one of the first two items carries the mark: start while logging, end while not.
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "logging" : "not logging");
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        p.engine->state.LogActive = logging ? kTrue : kFalse;
        p.Press(kTimeIconId, WM_LBUTTONDOWN);
        ASSERT_EQ(p.windows.menus.size(), 1u);
        const MenuRequest& menu = p.windows.menus[0];
        EXPECT_EQ(menu.checked[static_cast<std::size_t>(MenuItem::mnuStart)], logging);
        EXPECT_EQ(menu.checked[static_cast<std::size_t>(MenuItem::mnuEnd)], !logging);
        for (MenuItem other : {MenuItem::mnuConfig, MenuItem::mnuAbout, MenuItem::mnuHelp, MenuItem::mnuQuit})
            EXPECT_FALSE(menu.checked[static_cast<std::size_t>(other)]);
        // The menu's six items, in order, as every host is given them.
        std::vector<std::string> captions;
        // The captions come from the shared table, not from the request, which is only asked for
        // its marks.
        for (const auto& entry : kMenuEntries)
            captions.push_back(entry.caption);
        EXPECT_EQ(captions,
                  (std::vector<std::string>{"ログ開始", "ログ中止", "条件設定", "バージョン", "ヘルプ", "終了"}));
        // Closed with nothing chosen: nothing happens.
        std::exchange(p.windows.menuChosen, nullptr)(std::nullopt);
        EXPECT_TRUE(p.windows.boxes.empty());
        EXPECT_TRUE(p.windows.loaded.empty());
    }
}

TEST(ResidentPlatform, AboutShowsTheVersionAndTheLegalNotice) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    p.windows.Choose(MenuItem::mnuAbout);
    ASSERT_EQ(p.windows.boxes.size(), 1u);
    const AppInfo& app = p.platform->App();
    // The version is read from the platform, so the test holds for whatever version is built. A
    // lone carriage return parts the two lines.
    const std::string expected = "\"Kelvo(Task)\"  Version " + std::to_string(app.major) + "." +
                                 std::to_string(app.minor) + "  Revision " + std::to_string(app.revision) + "\r" +
                                 app.legalCopyright;
    EXPECT_EQ(p.windows.boxes[0].prompt, expected);
    EXPECT_EQ(p.windows.boxes[0].style, 64);
    EXPECT_EQ(p.windows.boxes[0].title, "Kelvoについて");
    // An empty notice would still match the text built above, so it is checked by itself.
    EXPECT_FALSE(app.legalCopyright.empty());
}

TEST(ResidentPlatform, AboutPromptIsBuiltPieceByPiece) {
    // With fixed values the whole prompt can be compared with a literal, independent of the build.
    AppInfo app{"kelvo", "Kelvo", "KELVO.HLP", 2, 5, 17, "(C) someone"};
    EXPECT_EQ(AboutPrompt(app), "\"Kelvo(Task)\"  Version 2.5  Revision 17\r(C) someone");
}

TEST(ResidentPlatform, TrayEventNumbers) {
    // The message number travels as a horizontal position in twips: 7695 / 15 = 513. Fractions are
    // dropped, so 7694.4 / 15 = 512.96 gives 512. The last row shows that the resolution is made
    // whole first: 512 * 14.4 = 7372.8, and divided by 14 that is 526.6, hence 526 and not 512.
    struct Row {
        float x;
        double perPixel;
        int event;
    } const rows[] = {{7680, 15, 512}, {7695, 15, 513},    {6144, 12, 512},
                      {6156, 12, 513}, {7694.4f, 15, 512}, {512 * 14.4f, 14.4, 526}};
    for (const Row& r : rows)
        EXPECT_EQ(TrayEventNumber(r.x, r.perPixel), r.event) << r.x << " at " << r.perPixel;
    // What the platform hands over decodes exactly at any resolution.
    for (double perPixel : {15.0, 14.4, 12.0, 10.0, 7.5, 1440.0 / 110})
        for (std::uint32_t message : {512u, 513u, 515u, 516u})
            EXPECT_EQ(TrayEventNumber(TrayMessageToTwips(message, perPixel), perPixel),
                      static_cast<std::int32_t>(message));
}

TEST(ResidentPlatform, HelpShowsTheDocumentFoundAndQuitClosesIt) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    // Written after the form was loaded, so the document has to be looked for when help is chosen,
    // not once at start-up.
    WriteFile(p.root / "share/kelvo/KELVO.HLP", "<html><body><p>アイコンの見方</p></body></html>");
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    p.windows.Choose(MenuItem::mnuHelp);
    ASSERT_TRUE(p.windows.help);
    EXPECT_EQ(p.windows.help->first, (p.root / "share/kelvo/KELVO.HLP").string());
    EXPECT_EQ(p.windows.help->second, "KELVO.HLP");
    // The same recorder member that ShowHelp filled is emptied by the quit request.
    p.platform->WinHelpA(0, "KELVO.HLP", HELP_QUIT, 0);
    EXPECT_FALSE(p.windows.help);
}

TEST(ResidentPlatform, MissingHelpIsAskedForByNameOnly) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    p.windows.Choose(MenuItem::mnuHelp);
    // The windows' process shows its notice for the name.
    ASSERT_TRUE(p.windows.help);
    EXPECT_EQ(p.windows.help->first, "");
    EXPECT_EQ(p.windows.help->second, "KELVO.HLP");
}

TEST(ResidentPlatform, QuitClosesHelpRemovesIconsAndEnds) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    Tick(*p.engine);
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    // Help is opened first so that quitting has something to close.
    p.windows.Choose(MenuItem::mnuHelp);
    ASSERT_TRUE(p.windows.help);
    // A second press is needed because choosing help used up the first menu's callback.
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    p.windows.Choose(MenuItem::mnuQuit);
    EXPECT_FALSE(p.windows.help);
    EXPECT_FALSE(p.Icon(kLevelIconId));
    EXPECT_FALSE(p.Icon(kTimeIconId));
    EXPECT_FALSE(p.platform->IsFormLoaded(FormId::frmKelvo));
    // At least one, as the request to end may come more than once on the way out.
    EXPECT_GE(p.ends, 1);
}

TEST(ResidentPlatform, MenuItemsReachTheLogCommandsAndTheSettings) {
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    // Not logging: "ログ中止" does nothing at all, "ログ開始" opens frmStart.
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    p.windows.Choose(MenuItem::mnuEnd);
    EXPECT_TRUE(p.windows.boxes.empty());
    EXPECT_TRUE(p.windows.calls.empty());
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    p.windows.Choose(MenuItem::mnuStart);
    EXPECT_TRUE(p.windows.IsFormLoaded(FormId::frmStart));
    EXPECT_EQ(p.windows.calls.back(), "show frmStart");
    // Logging: "ログ開始" only says so.
    p.engine->state.LogActive = kTrue;
    // Only the flag is set, so the form believes a log is running without one having been started.
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    p.windows.Choose(MenuItem::mnuStart);
    ASSERT_EQ(p.windows.boxes.size(), 1u);
    EXPECT_EQ(p.windows.boxes[0].prompt, "ログは開始されています");
    EXPECT_EQ(p.windows.boxes[0].style, 48);
    // "条件設定" shows the settings dialog, modeless.
    p.Press(kTimeIconId, WM_LBUTTONDOWN);
    p.windows.Choose(MenuItem::mnuConfig);
    EXPECT_TRUE(p.windows.IsFormLoaded(FormId::frmConfig));
    EXPECT_EQ(p.windows.calls.back(), "show frmConfig");
}

// The menu a tray host draws: its items are the commands, unless a message
// box is up, when every one of them only brings the box back.
TEST(ResidentPlatform, TheHostsMenuWithAMessageBoxUpOnlyBringsTheBoxBack) {
    // Each item gets a fresh Program, so one that wrongly ran its command could not influence the
    // next.
    for (const MenuItem item : {MenuItem::mnuStart, MenuItem::mnuEnd, MenuItem::mnuConfig, MenuItem::mnuAbout,
                                MenuItem::mnuHelp, MenuItem::mnuQuit}) {
        SCOPED_TRACE(static_cast<int>(item));
        Program p;
        p.platform->LoadForm(FormId::frmKelvo);
        // With logging on, the end command would have something to stop; the flag is checked again
        // at the end.
        p.engine->state.LogActive = kTrue;
        p.windows.boxUp = true;
        p.platform->HostMenuOpensOrCloses();
        p.platform->HostMenuItem(item);
        // One entry for the menu opening and one for the item. No form was loaded or shown in
        // between.
        EXPECT_EQ(p.windows.calls, (std::vector<std::string>{"raise box", "raise box"}));
        EXPECT_TRUE(p.windows.boxes.empty());
        EXPECT_FALSE(p.windows.help);
        EXPECT_EQ(p.ends, 0);
        EXPECT_TRUE(p.platform->IsFormLoaded(FormId::frmKelvo));
        EXPECT_EQ(p.engine->state.LogActive, kTrue);
    }
    // With no box up, opening raises nothing and the item is the command.
    Program p;
    p.platform->LoadForm(FormId::frmKelvo);
    p.platform->HostMenuOpensOrCloses();
    EXPECT_TRUE(p.windows.calls.empty());
    p.platform->HostMenuItem(MenuItem::mnuConfig);
    EXPECT_EQ(p.windows.calls.back(), "show frmConfig");
    p.platform->HostMenuItem(MenuItem::mnuAbout);
    ASSERT_EQ(p.windows.boxes.size(), 1u);
    EXPECT_EQ(p.windows.boxes[0].title, kAboutTitle);
    // Comes last because quitting unloads the main form that the other commands need.
    p.platform->HostMenuItem(MenuItem::mnuQuit);
    EXPECT_GE(p.ends, 1);
}

TEST(ResidentPlatform, SettingsGoToTheIniFileOfTheProgramsName) {
    Program p;
    p.platform->SaveSetting("kelvo", "BATTERY", "Step", "2");
    p.platform->SaveSetting("kelvo", "BATTERY", "Talk", "-1");
    // The default differs from the stored value, so falling back to it would be noticed.
    EXPECT_EQ(p.platform->GetSetting("kelvo", "BATTERY", "Step", "1"), "2");
    // A key that was never saved gives the caller's default.
    EXPECT_EQ(p.platform->GetSetting("kelvo", "BATTERY", "Count", "5"), "5");
    // The file is named after the first argument of SaveSetting. The running program's own name is
    // a different one here, as the last check shows.
    const std::string text = ReadFile(p.root / "config/kelvo.ini");
    EXPECT_NE(text.find("[BATTERY]"), std::string::npos);
    EXPECT_NE(text.find("Step=2"), std::string::npos);
    // The program's name is its file's: "kelvo" for the installed one.
    EXPECT_EQ(p.platform->App().exeName, "kelvo_resident_platform_tests");
}

TEST(ResidentPlatform, ScreenMetricsWithoutADisplayAreAt96Dpi) {
    Program p;
    const ScreenMetrics m = p.platform->Screen();
    // An inch has 1440 twips, and 1440 / 96 = 15.
    EXPECT_EQ(m.twipsPerPixelX, 15.0);
    EXPECT_EQ(m.twipsPerPixelY, 15.0);
}

TEST(ResidentPlatform, PowerStatusComesFromTheFolder) {
    Program p;
    SYSTEM_POWER_STATUS s;
    p.platform->GetSystemPowerStatus(s);
    // The fields are single bytes, which gtest would print as characters; as int a failure shows
    // the number.
    EXPECT_EQ(int(s.ACLineStatus), 0);
    EXPECT_EQ(int(s.BatteryLifePercent), 84);
    // The files change while the platform lives, so a reading kept from the first call would fail
    // here.
    p.SetBattery(true, 85);
    p.platform->GetSystemPowerStatus(s);
    EXPECT_EQ(int(s.ACLineStatus), 1);
    EXPECT_EQ(int(s.BatteryLifePercent), 85);
}

// The error rule of platform/platform.h, as kelvo meets it.
TEST(ResidentPlatform, FailuresSetTheErrorNumber) {
    {
        // No windows' process: a form cannot be loaded, a message box is OK.
        Program bare(CodePage::Utf8, false);
        // The number stays until it is cleared, so each part starts from zero to be sure whose
        // error it sees.
        bare.platform->errors.Clear();
        bare.platform->LoadForm(FormId::frmStart);
        EXPECT_EQ(bare.platform->errors.Number, err::kOutOfMemory);
        EXPECT_FALSE(bare.platform->IsFormLoaded(FormId::frmStart));
        EXPECT_EQ(bare.platform->FormHandle(FormId::frmStart), HWND(0));
        // With nobody to show the box, the caller gets OK straight away instead of waiting for an
        // answer.
        EXPECT_EQ(bare.platform->MsgBox("?", 33, "Kelvo"), IDOK);
        // Unloading a form that never got loaded must simply return.
        bare.platform->UnloadForm(FormId::frmStart);
    }
    Program p;
    p.platform->errors.Clear();
    // A settings folder that is a file: nothing can be saved.
    WriteFile(p.root / "config", "not a folder");
    // Reading from a folder that cannot be used is no error; only the saving below reports one.
    ReadSettings(*p.engine);
    EXPECT_EQ(p.platform->errors.Number, 0);
    SaveSettings(*p.engine);
    EXPECT_EQ(p.platform->errors.Number, err::kPermissionDenied);

    // No sound output to take a sound.
    p.platform->errors.Clear();
    // Names a socket that nobody listens on, so a sound server running on the machine is not used
    // by mistake.
    const std::string server = "unix:" + (p.root / "no-server").string();
    ::setenv("PULSE_SERVER", server.c_str(), 1);
    p.platform->PlaySoundA("30MIN.WAV");
    ::unsetenv("PULSE_SERVER");
    EXPECT_EQ(p.platform->errors.Number, err::kDeviceIO);
}

TEST(ResidentPlatform, TrayIgnoresRepeatsAndUnknownIds) {
    Program p;
    ResidentTray& tray = p.platform->Tray();
    NOTIFYICONDATA d{};
    d.cbSize = 88;
    d.uID = 7;
    d.uFlags = NIF_ICON | NIF_TIP;
    d.hIcon = kPictureACLine;
    SetTip(d, "AC駆動中(100%)", CodePage::Utf8);
    // The main form is not loaded, so the tray starts empty and there is nothing to change or
    // delete yet. An icon must be added exactly once before either succeeds, and adding the same
    // number twice is refused.
    EXPECT_FALSE(tray.Notify(NIM_MODIFY, d));
    EXPECT_FALSE(tray.Notify(NIM_DELETE, d));
    EXPECT_TRUE(tray.Notify(NIM_ADD, d));
    EXPECT_FALSE(tray.Notify(NIM_ADD, d));
    ASSERT_TRUE(tray.Find(7));
    EXPECT_EQ(tray.Find(7)->tip, "AC駆動中(100%)");
    // Without NIF_MESSAGE the icon reports nothing.
    tray.Deliver(7, WM_LBUTTONDOWN);
    EXPECT_TRUE(p.windows.menus.empty());
    EXPECT_TRUE(tray.Notify(NIM_DELETE, d));
    EXPECT_FALSE(tray.Find(7));
}

TEST(ResidentPlatform, TipsInShiftJisAreDecoded) {
    Program sjis(CodePage::Cp932);
    NOTIFYICONDATA d{};
    d.uID = 2;
    d.uFlags = NIF_TIP;
    SetTip(d, "０：３５(84%)", CodePage::Cp932);
    // Makes sure the bytes really were converted. Had they stayed UTF-8, the tip below could match
    // without any decoding.
    EXPECT_NE(TipBytes(d), std::string_view("０：３５(84%)"));
    // Goes through the platform's own call rather than the tray, with the code page given when the
    // platform was built. The tray then holds the tip as UTF-8.
    sjis.platform->Shell_NotifyIconA(NIM_ADD, d);
    ASSERT_TRUE(sjis.platform->Tray().Find(2));
    EXPECT_EQ(sjis.platform->Tray().Find(2)->tip, "０：３５(84%)");
}

}  // namespace

// A main of its own, because the environment has to be set before the first test builds a
// platform.
int main(int argc, char** argv) {
    // No tray host on a bus of the machine's: the icons stay with kelvo.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvo-test-bus", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
