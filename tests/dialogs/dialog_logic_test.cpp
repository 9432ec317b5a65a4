// The dialogs' logic without a desktop: where the alert windows go, what
// the log commands do through the platform, and the settings dialog's
// options to fields and back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/monitor.h"
#include "log/log_commands.h"
#include "log/log_file.h"
#include "platform/form_geometry.h"
#include "platform/recording/recording_platform.h"
#include "settings/config_options.h"
#include "settings/settings.h"
#include "warn/alert_placement.h"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// The process id keeps parallel runs apart. Within one process the same `what` gives the same path
// and wipes what was there, so two live users need different names.
fs::path TempDir(const std::string& what) {
    fs::path p = fs::temp_directory_path() / ("kelvo-dialogs-" + what + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Splits a log at CR LF and marks a last line that lacks it, so "a\r\nb" gives "a" and "b<no CR
// LF>". A file that ends in CR LF adds no empty entry, and a missing or empty file gives an empty
// list. Binary mode keeps the line ends as they were written.
std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines;
    std::string text = all.str();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The platform is declared before the engine because the engine is constructed from it, and
// members are built in order of declaration.
struct Logging : ::testing::Test {
    RecordingPlatform platform;
    Engine engine{platform};
    fs::path dir = TempDir("log");
    void SetUp() override {
        InitMonitor(engine);
        // Power and clock are set before the tick so that the engine has taken a reading when a
        // test starts. The first data line, "DC" with a charge of 85, comes from these values.
        // Clearing the records last leaves each test with its own calls only.
        platform.SetPower(0, 85);
        platform.SetClock(1000.0f);
        Tick(engine);
        platform.ClearRecords();
    }
    void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

// ---- alert windows

struct PlacementCase {
    // The outer size and the expected corner are both in twips, and the size includes the frame.
    FormId form;
    ScreenMetrics screen;
    double outerWidth, outerHeight;
    double left, top;
};

TEST(AlertPlacement, MeetsAtTheCentreByOuterSize) {
    const ScreenMetrics vga{9600, 7200, 15, 15};
    const ScreenMetrics odd{9615, 7215, 15, 15};  // 641 × 481 pixels: halves of a pixel
    // This screen measures 14400 × 8100 twips, so its centre is at 7200, 4050.
    const ScreenMetrics hidpi{1920 * 7.5, 1080 * 7.5, 7.5, 7.5};
    // Each expected corner is the screen's centre, less the outer width or height where the window
    // lies left of or above it. On the first screen frm30min goes to 4800 - 2205 = 2595 and 3600 -
    // 1095 = 2505. The odd screen keeps its centre of 4807.5, 3607.5, since the placement must not
    // round to whole pixels.
    const PlacementCase cases[] = {
        {FormId::frm30min, vga, 2205, 1095, 4800 - 2205, 3600 - 1095},
        {FormId::frm15min, vga, 2205, 1095, 4800, 3600 - 1095},
        {FormId::frm05min, vga, 2205, 1095, 4800 - 2205, 3600},
        {FormId::frm30min, odd, 2205, 1095, 4807.5 - 2205, 3607.5 - 1095},
        {FormId::frm15min, odd, 2205, 1095, 4807.5, 3607.5 - 1095},
        {FormId::frm05min, odd, 2205, 1095, 4807.5 - 2205, 3607.5},
        {FormId::frm30min, hidpi, 2190, 1050, 7200 - 2190, 4050 - 1050},
        {FormId::frm15min, hidpi, 2190, 1050, 7200, 4050 - 1050},
        {FormId::frm05min, hidpi, 2190, 1050, 7200 - 2190, 4050},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(FormName(c.form));
        const TwipsPoint at = AlertPlacement(c.form, c.screen, c.outerWidth, c.outerHeight);
        EXPECT_DOUBLE_EQ(at.left, c.left);
        EXPECT_DOUBLE_EQ(at.top, c.top);
    }
}

// Two monitors side by side, the tray on the right-hand one: every window
// opens on the monitor that holds the anchor (the icons, or the pointer at
// the press), nearest one when the anchor lies outside all of them.
TEST(MonitorForAnchor, TheMonitorThatHoldsTheAnchor) {
    const PixelRect sideBySide[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const PixelRect stacked[] = {{0, 0, 800, 600}, {0, 600, 800, 600}};
    // The expected value is an index into the list. An empty list gives 0 as well, so a caller
    // must not take the result as proof that such a monitor exists. The anchor 2500, 1050 is below
    // the right-hand monitor's 1024 rows but within its columns, which makes it nearer than the
    // left one, whose last column is 1919.
    struct Case {
        std::span<const PixelRect> monitors;
        PixelPoint anchor;
        std::size_t monitor;
    } const cases[] = {
        {sideBySide, {3190, 1010}, 1},  // icons at the far corner of the right-hand monitor
        {sideBySide, {1919, 500}, 0},   // the last column of the left one
        {sideBySide, {1920, 500}, 1},   // the first column of the right one
        {sideBySide, {100, 100}, 0},   {sideBySide, {3300, 1050}, 1},  // a tray just off the edge
        {sideBySide, {2500, 1050}, 1},                                 // below the shorter monitor: the nearest
        {stacked, {400, 1199}, 1},     {stacked, {-5, 10}, 0},        {{}, {10, 10}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonitorForAnchor(c.monitors, c.anchor), c.monitor) << c.anchor.x << "," << c.anchor.y;
}

TEST(MonitorForAnchor, WindowsCentreAndAlertsMeetOnThatMonitor) {
    const ScreenMetrics right = MonitorScreen({1920, 0, 1280, 1024}, 15, 15);
    EXPECT_DOUBLE_EQ(right.leftTwips, 1920 * 15);
    EXPECT_DOUBLE_EQ(right.widthTwips, 1280 * 15);
    // In figures the left edge is 28800 + (19200 - 4335) / 2 = 36232.5 and the top is (15360 -
    // 2925) / 2 = 6217.5. Leaving out the monitor's own left offset would centre the window on the
    // wrong monitor.
    const TwipsPoint centred = CentredOnScreen(right, 4335, 2925);
    EXPECT_DOUBLE_EQ(centred.left, 1920 * 15 + (1280 * 15 - 4335) / 2.0);
    EXPECT_DOUBLE_EQ(centred.top, (1024 * 15 - 2925) / 2.0);
    // The alerts' corners at that monitor's centre: pixel 2560, 512.
    const TwipsPoint a15 = AlertPlacement(FormId::frm15min, right, 2205, 1095);
    // frm15min touches the centre with its lower-left corner and frm05min with its upper-right
    // one, so the height is added back for the first and the width for the second.
    EXPECT_DOUBLE_EQ(a15.left, 2560 * 15);
    EXPECT_DOUBLE_EQ(a15.top + 1095, 512 * 15);
    const TwipsPoint a05 = AlertPlacement(FormId::frm05min, right, 2205, 1095);
    EXPECT_DOUBLE_EQ(a05.left + 2205, 2560 * 15);
    EXPECT_DOUBLE_EQ(a05.top, 512 * 15);
}

TEST(AlertPlacement, LeavesTheLowerRightQuarterFreeAndNoWindowCoversAnother) {
    const ScreenMetrics vga{9600, 7200, 15, 15};
    const double w = 2205, h = 1095;
    struct Box {
        double l, t, r, b;
    };
    // Filled in the order of kWarnings. The checks by index below rely on frm15min being second in
    // that table and frm05min third.
    std::vector<Box> boxes;
    for (const Warning& warning : kWarnings) {
        const TwipsPoint at = AlertPlacement(warning.form, vga, w, h);
        boxes.push_back({at.left, at.top, at.left + w, at.top + h});
    }
    // frm15min: left edge at 4800, bottom at 3600; frm05min: top at 3600, right at 4800.
    EXPECT_DOUBLE_EQ(boxes[1].l, 4800);
    EXPECT_DOUBLE_EQ(boxes[1].b, 3600);
    EXPECT_DOUBLE_EQ(boxes[2].t, 3600);
    EXPECT_DOUBLE_EQ(boxes[2].r, 4800);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // A window reaches into that quarter only if it passes the centre both ways. frm30min ends
        // exactly at 4800 and 3600, and the strict comparisons let it touch the corner.
        EXPECT_FALSE(boxes[i].r > 4800 && boxes[i].b > 3600) << "covers the lower-right quarter: " << i;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            // Two boxes overlap only if their ranges cross in both directions. Shared edges do not
            // count: frm30min's right edge and frm15min's left edge are both 4800, and 4800 < 4800
            // is false.
            const bool overlap = boxes[i].l < boxes[j].r && boxes[j].l < boxes[i].r && boxes[i].t < boxes[j].b &&
                                 boxes[j].t < boxes[i].b;
            EXPECT_FALSE(overlap) << i << " and " << j;
        }
    }
}

TEST(FormGeometry, TwipsToPixelsRoundsHalfToEven) {
    EXPECT_EQ(TwipsToPixels(2175, 15), 145);
    EXPECT_EQ(TwipsToPixels(735, 15), 49);
    EXPECT_EQ(TwipsToPixels(22.5, 15), 2);    // 1.5
    // This is the case that tells the rules apart, as rounding halves up would give 3.
    EXPECT_EQ(TwipsToPixels(37.5, 15), 2);    // 2.5
    EXPECT_EQ(TwipsToPixels(1935, 12), 161);  // 161.25
    // Each of the four numbers is converted on its own: 120 / 15 = 8, 1935 / 15 = 129 and 495 / 15
    // = 33.
    EXPECT_EQ(ToPixels({120, 120, 1935, 495}, {9600, 7200, 15, 15}), (PixelRect{8, 8, 129, 33}));
}

// ---- log commands

TEST_F(Logging, StartWhileLoggingWarnsAndOpensNothing) {
    // Only the flag is set and no file is opened, so the warning has to depend on LogActive alone.
    engine.state.LogActive = kTrue;
    LogStartCommand(engine);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].prompt, "ログは開始されています");
    EXPECT_EQ(platform.messageBoxes[0].style, 48);
    EXPECT_EQ(platform.messageBoxes[0].title, "Kelvo");
    // The message box is the only call allowed, which rules out that frmStart was shown as well.
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"msgbox"}));
}

TEST_F(Logging, StartWhileNotLoggingShowsTheDialogModeless) {
    // The command itself only shows the form. The tests below start a log by calling
    // StartFromDialog directly.
    LogStartCommand(engine);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"show frmStart"}));
}

TEST_F(Logging, StopWhileNotLoggingDoesNothingAtAll) {
    const MonitorState before = engine.state;
    LogEndCommand(engine);
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(engine.state.LogActive, before.LogActive);
}

TEST_F(Logging, StopQuestionOkStopsCancelKeepsLogging) {
    const std::string file = (dir / "k.log").string();
    ASSERT_TRUE(StartFromDialog(engine, file, "m"));
    // Drops the box that reported the successful start, so that the question is the first entry in
    // messageBoxes.
    platform.ClearRecords();

    // The answer has to be queued before the command, which asks and acts on the reply within the
    // one call.
    platform.QueueAnswer(IDCANCEL);
    LogEndCommand(engine);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].prompt, "ログを終了します");
    EXPECT_EQ(platform.messageBoxes[0].style, 33);
    EXPECT_EQ(platform.messageBoxes[0].title, "Kelvo");
    EXPECT_EQ(engine.state.LogActive, kTrue);

    platform.QueueAnswer(IDOK);
    LogEndCommand(engine);
    EXPECT_EQ(engine.state.LogActive, kFalse);
    // Writing after the stop must leave the file as it was. The three lines are the memo line, the
    // column titles and the data line written at the start.
    WriteLog(engine);
    EXPECT_EQ(Lines(file).size(), 3u) << "no data line after the stop";
}

TEST_F(Logging, SuccessfulStartHasThreeLinesByTheMessageThenUnloads) {
    const fs::path file = dir / "battery.log";
    std::vector<std::string> seen;
    // Reads the file back while the message is up. The lines must have reached the disk by then,
    // so a log that still held them in a buffer would fail here.
    platform.duringMessageBox = [&](const std::string&, int) { seen = Lines(file); };
    EXPECT_TRUE(StartFromDialog(engine, file.string(), "first run"));
    ASSERT_EQ(seen.size(), 3u);
    // The memo is followed by Step, Count and Reserve, which are 1, 7 and 0 when nothing is
    // stored.
    EXPECT_EQ(seen[0], "\"first run\",1,7,0");
    EXPECT_EQ(seen[1], "\"電源\",\"通算時間\",\"充電量\",\"放電率\"");
    EXPECT_EQ(seen[2], "\"DC\",0,85,0");
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].prompt, "ログを開始しました");
    EXPECT_EQ(platform.messageBoxes[0].style, 64);
    EXPECT_EQ(platform.messageBoxes[0].title, "Kelvo");
    // The message comes first and the form is unloaded after it.
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"msgbox", "unload frmStart"}));
    EXPECT_EQ(engine.state.LogActive, kTrue);
    EXPECT_EQ(engine.state.LogFile, file.string());
    EXPECT_EQ(engine.state.LogMemo, "first run");
}

TEST_F(Logging, FailedStartKeepsTheDialogAndTheTypedTexts) {
    // Two ways to fail: a folder that does not exist, which must not be created either, and an
    // empty file name.
    const std::string names[] = {(dir / "no-such-folder" / "k.log").string(), ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        platform.ClearRecords();
        EXPECT_FALSE(StartFromDialog(engine, name, "typed memo"));
        ASSERT_EQ(platform.messageBoxes.size(), 1u);
        EXPECT_EQ(platform.messageBoxes[0].prompt, "ログファイルが開けません");
        EXPECT_EQ(platform.messageBoxes[0].style, 16);
        EXPECT_EQ(platform.messageBoxes[0].title, "Kelvo");
        EXPECT_EQ(platform.calls, (std::vector<std::string>{"msgbox"})) << "the dialog stays open";
        EXPECT_EQ(engine.state.LogActive, kFalse);
        // The typed name and memo are kept in the state even though no log was started.
        EXPECT_EQ(engine.state.LogFile, name);
        EXPECT_EQ(engine.state.LogMemo, "typed memo");
        EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    }
    // And the menu item can be chosen again.
    platform.ClearRecords();
    LogStartCommand(engine);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"show frmStart"}));
}

// ---- settings dialog options

namespace {

// Turns the selection into option names by way of kSettings. The index is used unchecked, so
// SelectionFromState has to give a real choice for every setting; a -1 would read outside the
// table.
std::vector<std::string> SelectedNames(const MonitorState& state) {
    const ConfigSelection selection = SelectionFromState(state);
    std::vector<std::string> names;
    for (std::size_t g = 0; g < kSettingCount; ++g)
        names.emplace_back(kSettings[g].choices[static_cast<std::size_t>(selection[g])].name);
    return names;
}

MonitorState StateOf(std::int16_t step, std::int16_t count, std::int16_t reserve, std::int16_t talk,
                     std::int16_t window) {
    MonitorState s;
    s.Step = step;
    s.Count = count;
    s.Reserve = reserve;
    s.Talk = talk;
    s.Window = window;
    return s;
}

}  // namespace

TEST(ConfigOptions, ListedValuesSelectTheirOptionsAnythingElseTheFallBack) {
    struct Case {
        MonitorState state;
        std::vector<std::string> shown;
    };
    // A value must match exactly, and nothing is moved to the nearest option: a Step of 2 shows 5,
    // just as 0 and 32767 do. For Talk and Window only kTrue shows "on", so 1, 2 and -2 all fall
    // back to "off".
    const Case cases[] = {
        {StateOf(1, 7, 0, kFalse, kFalse), {"optStep1", "optCount7", "optReserve0", "optTalkOff", "optWindowOff"}},
        {StateOf(3, 5, 5, kTrue, kTrue), {"optStep3", "optCount5", "optReserve5", "optTalkOn", "optWindowOn"}},
        {StateOf(5, 3, 10, kFalse, kTrue), {"optStep5", "optCount3", "optReserve10", "optTalkOff", "optWindowOn"}},
        {StateOf(2, 4, 1, 1, 1), {"optStep5", "optCount3", "optReserve10", "optTalkOff", "optWindowOff"}},
        {StateOf(0, 0, -1, 0, 0), {"optStep5", "optCount3", "optReserve10", "optTalkOff", "optWindowOff"}},
        {StateOf(-1, 6, 100, kTrue, kFalse), {"optStep5", "optCount3", "optReserve10", "optTalkOn", "optWindowOff"}},
        {StateOf(32767, -32768, 3, 2, -2), {"optStep5", "optCount3", "optReserve10", "optTalkOff", "optWindowOff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state.Step << "," << c.state.Count << "," << c.state.Reserve << ","
                                        << c.state.Talk << "," << c.state.Window);
        EXPECT_EQ(SelectedNames(c.state), c.shown);
    }
}

TEST(ConfigOptions, EachOptionSetsItsValue) {
    struct Case {
        ConfigSelection selection;
        std::int16_t step, count, reserve, talk, window;
    };
    // The numbers are positions within each group, not values: position 0 means 7 for Count and
    // "on" for Talk and Window. Here -1 is a permitted input, unlike in the table lookup of
    // SelectedNames.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 1, 7, 0, kTrue, kTrue},
        {{1, 1, 1, 1, 1}, 3, 5, 5, kFalse, kFalse},
        {{2, 2, 2, 1, 0}, 5, 3, 10, kFalse, kTrue},
        // None selected: the "else" of each group.
        {{-1, -1, -1, -1, -1}, 5, 3, 10, kFalse, kFalse},
    };
    for (const Case& c : cases) {
        // 99 is no option's value, so a field that ApplySelection left alone would show up.
        MonitorState s = StateOf(99, 99, 99, 99, 99);
        ApplySelection(c.selection, s);
        EXPECT_EQ(s.Step, c.step);
        EXPECT_EQ(s.Count, c.count);
        EXPECT_EQ(s.Reserve, c.reserve);
        EXPECT_EQ(s.Talk, c.talk);
        EXPECT_EQ(s.Window, c.window);
    }
}

TEST(ConfigOptions, UpdateWritesAllFiveKeysToTheIniFileAndUnloads) {
    const fs::path dir = TempDir("ini");
    RecordingPlatform platform;
    platform.UseIniStore(dir.string());
    Engine engine(platform);
    InitMonitor(engine);  // nothing stored: 1, 7, 0, False, False
    platform.ClearRecords();
    // The selection is passed back unchanged and all five keys are still expected, so an update
    // must not skip values that are the same as before.
    UpdateSettings(engine, SelectionFromState(engine.state));
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"save Step=1", "save Count=7", "save Reserve=0",
                                                        "save Talk=False", "save Window=False", "unload frmConfig"}));
    const std::vector<std::string> ini = [&] {
        std::ifstream in(dir / "kelvo.ini");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }();
    // Only the presence of each line is checked, while the call list above fixes the order of
    // saving. Whole lines are compared, so "Step=10" would not pass for "Step=1".
    for (const char* line : {"[BATTERY]", "Step=1", "Count=7", "Reserve=0", "Talk=False", "Window=False"})
        EXPECT_NE(std::find(ini.begin(), ini.end(), line), ini.end()) << line;
    fs::remove_all(dir);
}

TEST(ConfigOptions, AStepOfTwoShowsFivePercentAndIsStoredAsFiveOnlyByUpdate) {
    RecordingPlatform platform;
    platform.MemorySettings();
    // Step is read as stored, without being limited to the listed options. The stored text "1" is
    // read as kTrue, whereas a raw 1 in the state's Talk field shows as "off" in the table test
    // above.
    platform.SaveSetting("kelvo", "BATTERY", "Step", "2");
    platform.SaveSetting("kelvo", "BATTERY", "Talk", "1");
    Engine engine(platform);
    InitMonitor(engine);
    EXPECT_EQ(engine.state.Step, 2);
    EXPECT_EQ(engine.state.Talk, kTrue);
    const ConfigSelection shown = SelectionFromState(engine.state);
    EXPECT_EQ(shown[0], 2);  // "5%"
    EXPECT_EQ(shown[3], 0);  // "する"
    platform.ClearRecords();
    // Accepting the dialog untouched is enough to turn the 2 into 5, because the update stores
    // what the options show. Talk keeps its meaning but is written back as "True".
    UpdateSettings(engine, shown);
    EXPECT_EQ(engine.state.Step, 5);
    EXPECT_EQ(platform.GetSetting("kelvo", "BATTERY", "Step", ""), "5");
    EXPECT_EQ(platform.GetSetting("kelvo", "BATTERY", "Talk", ""), "True");
}
