// The UI process for real: the test resident on an X display with a window
// manager (tests/dialogs/on_screen.sh), kelvo-ui's windows found by their X
// ids and worked with xdotool's key presses, and kelvo-ui killed while its
// windows are open.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "log/log_commands.h"
#include "test_resident.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

UiLinkOptions RealUi() {
    UiLinkOptions o;
    o.program = KELVO_UI_PROGRAM;
    o.idleExit = 200ms;
    return o;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

// The first visible window of that exact title now, or "". Matched on the
// title a window manager shows (_NET_WM_NAME, which getwindowname reads):
// search --name matches the legacy WM_NAME, which Qt writes as Latin-1 in
// the C locale, garbling Japanese.
std::string VisibleWindowTitled(const std::string& title) {
    return Shell(
        "for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do "
        "[ \"$(xdotool getwindowname $w)\" = '" +
        title + "' ] && echo $w && break; done");
}

// The first visible window of that exact title, looked for again until it
// shows: a search can fail outright while other windows come and go.
HWND FindWindow(const std::string& title) {
    for (int i = 0; i < 300; ++i) {
        const std::string found = VisibleWindowTitled(title);
        if (!found.empty()) return static_cast<HWND>(std::stoul(found));
        ::usleep(100000);
    }
    return 0;
}

// Keys to a window, as a person would press them: activated first.
// Keys go to the active window, as the keyboard's do, so the window is made
// the active one first (again, while another window that maps meanwhile
// takes the focus from it).
void Keys(HWND window, const std::string& keys) {
    const std::string id = std::to_string(window);
    for (int i = 0; i < 100; ++i) {
        Shell("xdotool windowactivate --sync " + id + " >/dev/null 2>&1");
        ::usleep(50000);
        if (Shell("xdotool getactivewindow 2>/dev/null") == id + "\n") break;
    }
    Shell("xdotool key --clearmodifiers " + keys);
}

// Presses `key` in the first visible window titled exactly `title`, once one
// shows; polled from the loop, so that the resident goes on meanwhile.
void PressWhenShown(TestResident& r, const std::string& title, const std::string& key, bool& pressed) {
    r.loop.After(100ms, [&r, title, key, &pressed] {
        const std::string found = VisibleWindowTitled(title);
        if (found.empty()) {
            PressWhenShown(r, title, key, pressed);
            return;
        }
        Keys(static_cast<HWND>(std::stoul(found)), key);
        pressed = true;
    });
}

HWND WaitForWindow(TestResident& r, FormId form) {
    r.RunUntil([&] { return r.platform.FormHandle(form) != 0; });
    return r.platform.FormHandle(form);
}

}  // namespace

TEST(UiOnScreen, TheFormHandleIsTheXWindowAndEnterClosesAnAlertWindow) {
    TestResident r(RealUi());
    r.platform.foreground = 0x99;
    r.platform.LoadForm(FormId::frm05min);
    const HWND window = WaitForWindow(r, FormId::frm05min);
    ASSERT_NE(window, 0u);
    EXPECT_GT(window, static_cast<HWND>(kFormCount));  // an X id, not a number of our own
    EXPECT_EQ(Shell("xdotool getwindowname " + std::to_string(window)), "残量警告\n");
    r.platform.ClearRecords();
    Keys(window, "Return");
    ASSERT_TRUE(r.RunUntil([&] { return !r.platform.IsFormLoaded(FormId::frm05min); }));
    EXPECT_EQ(r.platform.calls, (std::vector<std::string>{"unload frm05min", "foreground 153"}));
}

TEST(UiOnScreen, StartTypedInFrmStartStartsTheLogInTheResident) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("kelvo-on-screen-" + std::to_string(::getpid()) + ".log");
    TestResident r(RealUi());
    r.platform.SetPower(0, 85);
    r.platform.SetClock(3000.0f);
    Tick(r.engine);
    LogStartCommand(r.engine);
    const HWND window = WaitForWindow(r, FormId::frmStart);
    ASSERT_NE(window, 0u);
    bool pressed = false;
    PressWhenShown(r, "Kelvo", "Return", pressed);
    // The file name box has the focus with its text selected: typing
    // replaces it; Tab to the memo, then Enter presses Start.
    Keys(window, "ctrl+a");
    Shell("xdotool type '" + log.string() + "'");
    Keys(window, "Tab ctrl+a");
    Shell("xdotool type 'on screen'");
    Keys(window, "Return");
    ASSERT_TRUE(r.RunUntil([&] { return !r.platform.IsFormLoaded(FormId::frmStart); }));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(r.engine.state.LogActive, kTrue);
    EXPECT_EQ(r.engine.state.LogFile, log.string());
    EXPECT_EQ(r.engine.state.LogMemo, "on screen");
    EXPECT_TRUE(std::filesystem::exists(log));
    std::filesystem::remove(log);
}

// Killed with a dialog and an alert window open: the monitor goes on, the
// alert window comes back, the next dialog opens and Esc closes it.
TEST(UiOnScreen, KilledWithWindowsOpenTheNextWindowsOpen) {
    TestResident r(RealUi());
    r.platform.LoadForm(FormId::frm30min);
    r.platform.ShowForm(FormId::frmConfig, 0);
    WaitForWindow(r, FormId::frm30min);
    ASSERT_NE(WaitForWindow(r, FormId::frmConfig), 0u);
    ::kill(r.platform.link.UiProcess(), SIGKILL);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.link.UiStarts() == 2; }));
    EXPECT_FALSE(r.platform.IsFormLoaded(FormId::frmConfig));
    const HWND alert = WaitForWindow(r, FormId::frm30min);
    ASSERT_NE(alert, 0u);
    EXPECT_EQ(Shell("xdotool getwindowname " + std::to_string(alert)), "残量注意\n");

    r.platform.ShowForm(FormId::frmConfig, 0);
    const HWND config = WaitForWindow(r, FormId::frmConfig);
    ASSERT_NE(config, 0u);
    Keys(config, "Escape");
    ASSERT_TRUE(r.RunUntil([&] { return !r.platform.IsFormLoaded(FormId::frmConfig); }));
    // Esc is Back: nothing saved.
    EXPECT_TRUE(r.platform.MemorySettings().empty());
}

// Help keeps the UI process while it is open; closed from its frame, it
// lets the process go.
TEST(UiOnScreen, TheHelpWindowKeepsTheProcessUntilTheUserClosesIt) {
    const std::filesystem::path help =
        std::filesystem::temp_directory_path() / ("kelvo-help-" + std::to_string(::getpid()) + ".html");
    std::ofstream(help) << "<h1>Kelvo</h1><p>help</p>";
    TestResident r(RealUi());
    r.platform.link.ShowHelp(help.string(), "KELVO.HLP");
    const pid_t ui = r.platform.link.UiProcess();
    ASSERT_GT(ui, 0);
    const HWND found = FindWindow("Kelvo ヘルプ");
    ASSERT_NE(found, 0u);
    // Longer than the idle time: still there.
    bool waited = false;
    r.loop.After(600ms, [&waited] { waited = true; });
    r.RunUntil([&] { return waited; });
    EXPECT_EQ(r.platform.link.UiProcess(), ui);
    Keys(found, "alt+F4");
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.link.UiProcess() == 0; }));
    std::filesystem::remove(help);
}
