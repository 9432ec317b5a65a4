// The resident's link to its UI process, with the real kelvo-ui (under Qt's
// offscreen platform) and with stand-ins that misbehave on purpose: started
// on the first window, gone when idle, and the monitor going on when the
// process is killed, hangs or talks nonsense.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "log/log_commands.h"
#include "platform/desktop/ui_protocol.h"
#include "settings/settings_data.h"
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

// A stand-in started as `scripted_peer.py MODE`.
UiLinkOptions Peer(const std::string& mode) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelvo-peer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path script = dir / mode;
    std::ofstream(script) << "#!/bin/sh\nexec python3 " << KELVO_SCRIPTED_PEER << " " << mode << " \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    UiLinkOptions o;
    o.program = script.string();
    o.idleExit = 200ms;
    o.startTimeout = 2000ms;
    return o;
}

bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// Kills the UI process as soon as there is one.
void KillWhenRunning(TestResident& r, int signal = SIGKILL) {
    r.loop.After(0ms, [&r, signal] {
        if (r.platform.link.UiProcess() > 0) {
            ::kill(r.platform.link.UiProcess(), signal);
        } else {
            KillWhenRunning(r, signal);
        }
    });
}

}  // namespace

TEST(UiLink, StartsWithTheFirstWindowAndEndsWhenNothingIsOpen) {
    TestResident r(RealUi());
    EXPECT_EQ(r.platform.link.UiStarts(), 0);
    EXPECT_EQ(r.platform.link.UiProcess(), 0);
    r.platform.foreground = 0x77;
    r.platform.LoadForm(FormId::frm05min);
    EXPECT_EQ(r.platform.link.UiStarts(), 1);
    const pid_t ui = r.platform.link.UiProcess();
    EXPECT_TRUE(Alive(ui));
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frm05min) != 0; }));
    // A second window goes to the same process.
    r.platform.ShowForm(FormId::frmConfig, 0);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frmConfig) != 0; }));
    EXPECT_EQ(r.platform.link.UiStarts(), 1);

    r.platform.ClearRecords();
    r.platform.UnloadForm(FormId::frm05min);
    // Closing hands the foreground back to the window that had it.
    EXPECT_EQ(r.platform.calls, (std::vector<std::string>{"unload frm05min", "foreground 119"}));
    r.platform.UnloadForm(FormId::frmConfig);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.link.UiProcess() == 0; }));
    // Ended and reaped, not left a zombie.
    ASSERT_TRUE(r.RunUntil([&] { return !Alive(ui); }));
    EXPECT_EQ(::waitpid(ui, nullptr, WNOHANG), -1);

    // The next window starts a new one.
    r.platform.ShowForm(FormId::frmStart, 0);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frmStart) != 0; }));
    EXPECT_EQ(r.platform.link.UiStarts(), 2);
}

// The answer of a box whose process died is what closing the box gives:
// Cancel where there is one, so the stop question never turns into OK.
TEST(UiLink, AMessageBoxWhoseProcessIsKilledReturnsWhatClosingItGives) {
    const struct {
        int style;
        int answer;
    } rows[] = {{kStyleOkCancelAsk, IDCANCEL}, {kStyleInformation, IDOK}, {kStyleStop, IDOK}};
    for (const auto& row : rows) {
        TestResident r(RealUi());
        KillWhenRunning(r);
        EXPECT_EQ(r.platform.link.MsgBox("Kelvo", row.style, "Kelvo"), row.answer) << row.style;
        EXPECT_EQ(r.platform.link.UiProcess(), 0);
    }
}

TEST(UiLink, TheStopQuestionInAProcessThatIsKilledLeavesLoggingOn) {
    TestResident r(RealUi());
    r.engine.state.LogActive = kTrue;
    KillWhenRunning(r);
    LogEndCommand(r.engine);
    EXPECT_EQ(r.engine.state.LogActive, kTrue);
    EXPECT_EQ(r.platform.calls.back(), "msgbox ログを終了します 33 -> 2");
}

TEST(UiLink, AnAlertWindowOpenWhenItsProcessIsKilledComesBackInTheNextOne) {
    TestResident r(RealUi());
    r.platform.foreground = 0x55;
    r.platform.LoadForm(FormId::frm15min);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frm15min) != 0; }));
    ::kill(r.platform.link.UiProcess(), SIGKILL);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.link.UiStarts() == 2; }));
    EXPECT_TRUE(r.platform.IsFormLoaded(FormId::frm15min));
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frm15min) != 0; }));
    // Still the same warning: not loaded again, the previous window kept.
    r.platform.ClearRecords();
    r.platform.foreground = 0x66;
    r.platform.LoadForm(FormId::frm15min);
    r.platform.UnloadForm(FormId::frm15min);
    EXPECT_EQ(r.platform.calls, (std::vector<std::string>{"load frm15min", "unload frm15min", "foreground 85"}));
    // And the next window opens.
    r.platform.ShowForm(FormId::frmConfig, 0);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frmConfig) != 0; }));
    EXPECT_EQ(r.platform.link.UiStarts(), 2);
}

TEST(UiLink, ADialogOpenWhenItsProcessIsKilledIsGoneAndTheNextOneOpens) {
    TestResident r(RealUi());
    r.platform.ShowForm(FormId::frmStart, 0);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frmStart) != 0; }));
    ::kill(r.platform.link.UiProcess(), SIGKILL);
    ASSERT_TRUE(r.RunUntil([&] { return !r.platform.IsFormLoaded(FormId::frmStart); }));
    // Nothing owed: no new process until a window is wanted.
    EXPECT_EQ(r.platform.link.UiProcess(), 0);
    EXPECT_EQ(r.engine.state.LogActive, kFalse);
    r.platform.ShowForm(FormId::frmStart, 0);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frmStart) != 0; }));
    EXPECT_EQ(r.platform.link.UiStarts(), 2);
}

TEST(UiLink, AMenuWhoseProcessIsKilledClosesWithNothingChosen) {
    TestResident r(RealUi());
    int answers = 0;
    std::optional<MenuItem> chosen = MenuItem::mnuQuit;
    KillWhenRunning(r);
    r.platform.link.PopupMenu(MenuRequest{}, [&](std::optional<MenuItem> item) {
        ++answers;
        chosen = item;
    });
    EXPECT_TRUE(r.platform.link.MenuOpen());
    ASSERT_TRUE(r.RunUntil([&] { return answers == 1; }));
    EXPECT_FALSE(chosen);
    EXPECT_FALSE(r.platform.link.MenuOpen());
}

TEST(UiLink, ASecondMenuRequestClosesTheOpenOne) {
    TestResident r(RealUi());
    std::vector<std::string> answers;
    const auto note = [&](const char* which) {
        return [&answers, which](std::optional<MenuItem> item) {
            answers.push_back(std::string(which) + (item ? " item" : " nothing"));
        };
    };
    r.platform.link.PopupMenu(MenuRequest{}, note("first"));
    r.platform.link.PopupMenu(MenuRequest{}, note("second"));
    ASSERT_TRUE(r.RunUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"second nothing", "first nothing"}));
    EXPECT_FALSE(r.platform.link.MenuOpen());
}

TEST(UiLink, AProcessThatStopsAnsweringIsKilledAndTheBoxReturns) {
    UiLinkOptions o = RealUi();
    o.pingInterval = 100ms;
    o.answerTimeout = 500ms;
    TestResident r(o);
    r.platform.LoadForm(FormId::frm05min);
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frm05min) != 0; }));
    const pid_t stopped = r.platform.link.UiProcess();
    ::kill(stopped, SIGSTOP);
    EXPECT_EQ(r.platform.link.MsgBox("Kelvo", kStyleOkCancelAsk, "Kelvo"), IDCANCEL);
    ASSERT_TRUE(r.RunUntil([&] { return !Alive(stopped); }));
    // The alert window is shown again by a new process.
    ASSERT_TRUE(r.RunUntil([&] { return r.platform.FormHandle(FormId::frm05min) != 0; }));
    EXPECT_GE(r.platform.link.UiStarts(), 2);
}

// What a form does runs in the resident with the engine: Start typed in
// the stand-in's frmStart starts the log, its message box is answered
// there, and the dialog is unloaded. Presses that come while the box is
// open are not taken: the log starts once.
TEST(UiLink, AFormsActionsRunInTheResident) {
    for (const char* mode : {"start-dialog", "start-twice"}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path log =
            std::filesystem::temp_directory_path() / ("kelvo-link-" + std::to_string(::getpid()) + ".log");
        ::setenv("PEER_FILE", log.c_str(), 1);
        TestResident r(Peer(mode));
        r.platform.SetPower(0, 85);
        r.platform.SetClock(3000.0f);
        Tick(r.engine);
        r.platform.ClearRecords();
        LogStartCommand(r.engine);
        ASSERT_TRUE(r.RunUntil(
            [&] { return r.engine.state.LogActive == kTrue && !r.platform.IsFormLoaded(FormId::frmStart); }));
        EXPECT_EQ(r.engine.state.LogFile, log.string());
        EXPECT_EQ(r.engine.state.LogMemo, "memo");
        EXPECT_EQ(r.platform.calls,
                  (std::vector<std::string>{"show frmStart", "msgbox ログを開始しました 64 -> 1", "unload frmStart"}));
        std::ifstream in(log);
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        EXPECT_EQ(lines, 3);
        std::filesystem::remove(log);
    }
}

// A stand-in that talks nonsense, or nothing, is dropped: the box returns
// as closed and no process is left behind.
TEST(UiLink, APeerThatTalksNonsenseIsDropped) {
    for (const char* mode : {"garbage", "old-version", "mistyped", "silent"}) {
        TestResident r(Peer(mode));
        EXPECT_EQ(r.platform.link.MsgBox("Kelvo", kStyleOkCancelAsk, "Kelvo"), IDCANCEL) << mode;
        EXPECT_EQ(r.platform.link.UiProcess(), 0) << mode;
    }
}

TEST(UiLink, WithoutTheUiProgramTheMonitorGoesOnAndTheWarningIsKept) {
    UiLinkOptions o;
    o.program = "/nonexistent/kelvo-ui";
    TestResident r(o);
    r.platform.errors.Clear();
    r.platform.ShowForm(FormId::frmStart, 0);
    EXPECT_NE(r.platform.errors.Number, 0);
    EXPECT_FALSE(r.platform.IsFormLoaded(FormId::frmStart));
    EXPECT_EQ(r.platform.link.MsgBox("Kelvo", kStyleOkCancelAsk, "Kelvo"), IDCANCEL);
    // The warning was given: its window stays owed until a UI can show it.
    r.platform.LoadForm(FormId::frm30min);
    EXPECT_TRUE(r.platform.IsFormLoaded(FormId::frm30min));
    EXPECT_EQ(r.platform.FormHandle(FormId::frm30min), 0u);
    EXPECT_EQ(r.platform.link.UiStarts(), 0);
}

// A modal show returns once the form is gone, the loop running meanwhile.
TEST(UiLink, AModalShowReturnsWhenTheFormIsUnloaded) {
    TestResident r(RealUi());
    bool unloadedFromTheLoop = false;
    std::function<void()> unloadOnceMade = [&] {
        if (r.platform.FormHandle(FormId::frmConfig) == 0) {
            r.loop.After(10ms, unloadOnceMade);
            return;
        }
        unloadedFromTheLoop = true;
        r.platform.UnloadForm(FormId::frmConfig);
    };
    r.loop.After(0ms, unloadOnceMade);
    EXPECT_TRUE(r.platform.link.ShowForm(FormId::frmConfig, true));
    EXPECT_TRUE(unloadedFromTheLoop);
    EXPECT_FALSE(r.platform.IsFormLoaded(FormId::frmConfig));
}

namespace {

// kelvo-ui on a socket of the test's own: the test plays the resident.
struct BareUi {
    pid_t pid = -1;
    int fd = -1;
    BareUi() {
        int sv[2];
        // Close-on-exec: the process must hold no copy of the test's end.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(sv[1], 3);
            ::execl(KELVO_UI_PROGRAM, KELVO_UI_PROGRAM, "--socket=3", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(sv[1]);
        fd = sv[0];
    }
    ~BareUi() {
        if (fd >= 0) ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The next message, waiting for it.
    UiMessage Next() {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 30000), 1);
        Received r = ReceiveFrame(fd);
        EXPECT_EQ(r.status, ReceiveStatus::Message);
        return r.message;
    }
    // How the process ended.
    int Status() {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

}  // namespace

// The UI process's side: it greets, answers, and ends when the resident goes
// or says something it cannot take, its windows with it.
TEST(UiProcess, GreetsAnswersAndEndsWithTheResident) {
    BareUi ui;
    const UiMessage hello = ui.Next();
    EXPECT_EQ(hello.type, UiType::Hello);
    EXPECT_EQ(hello.numbers, std::vector<std::int32_t>{kUiProtocolVersion});
    ASSERT_EQ(SendFrame(ui.fd, UiMessage{UiType::Ping, 41, {}, {}}), SendResult::Sent);
    const UiMessage pong = ui.Next();
    EXPECT_EQ(pong.type, UiType::Pong);
    EXPECT_EQ(pong.serial, 41u);
    UiMessage open{UiType::OpenForm, 42, {static_cast<std::int32_t>(FormId::frm05min), 1}, {"", ""}};
    open.numbers.resize(2 + kSettingCount, 0);
    ASSERT_EQ(SendFrame(ui.fd, open), SendResult::Sent);
    const UiMessage made = ui.Next();
    EXPECT_EQ(made.type, UiType::FormMade);
    EXPECT_EQ(made.serial, 42u);
    ::close(ui.fd);
    ui.fd = -1;
    EXPECT_EQ(ui.Status(), 0);
}

// A message box up, asked to come to the front again and again; and asked
// with none up: the process takes each and goes on (answering the ping
// behind them), and the box still answers.
TEST(UiProcess, RaisesTheOpenMessageBoxOnRequest) {
    BareUi ui;
    EXPECT_EQ(ui.Next().type, UiType::Hello);
    ASSERT_EQ(SendFrame(ui.fd, UiMessage{UiType::RaiseMessageBox, 0, {}, {}}), SendResult::Sent);
    ASSERT_EQ(SendFrame(ui.fd, UiMessage{UiType::MessageBox, 7, {kStyleInformation}, {"Kelvo", "Kelvo"}}),
              SendResult::Sent);
    for (std::uint32_t ping = 50; ping < 53; ++ping) {
        ASSERT_EQ(SendFrame(ui.fd, UiMessage{UiType::RaiseMessageBox, 0, {}, {}}), SendResult::Sent);
        ASSERT_EQ(SendFrame(ui.fd, UiMessage{UiType::Ping, ping, {}, {}}), SendResult::Sent);
        const UiMessage pong = ui.Next();
        EXPECT_EQ(pong.type, UiType::Pong);
        EXPECT_EQ(pong.serial, ping);
    }
    ::close(ui.fd);
    ui.fd = -1;
    EXPECT_EQ(ui.Status(), 0);
}

// The link asks for the box only while one is up.
TEST(UiLink, AsksForTheMessageBoxToComeForwardOnlyWhileOneIsUp) {
    TestResident r(RealUi());
    EXPECT_FALSE(r.platform.link.MessageBoxOpen());
    r.platform.link.RaiseMessageBox();  // none up: nothing to send, no process started
    EXPECT_EQ(r.platform.link.UiStarts(), 0);
    bool sawOpen = false;
    // From inside the box's wait, as a host's menu would ask; then the
    // process is killed, which answers the box.
    r.loop.After(0ms, [&] {
        sawOpen = r.platform.link.MessageBoxOpen();
        r.platform.link.RaiseMessageBox();
        KillWhenRunning(r);
    });
    EXPECT_EQ(r.platform.link.MsgBox("Kelvo", kStyleInformation, "Kelvo"), IDOK);
    EXPECT_TRUE(sawOpen);
    EXPECT_FALSE(r.platform.link.MessageBoxOpen());
    EXPECT_EQ(r.platform.link.UiStarts(), 1);
}

TEST(UiProcess, EndsOnWhatTheResidentNeverSends) {
    const std::vector<std::uint8_t> cut = {static_cast<std::uint8_t>(UiType::OpenForm), 0, 1, 0};
    UiMessage mainForm{UiType::CloseForm, 0, {static_cast<std::int32_t>(FormId::frmKelvo)}, {}};
    UiMessage pastTheLast{UiType::HideForm, 0, {kFormCount}, {}};
    UiMessage wrongWay{UiType::FormStart, 0, {}, {"a", "b"}};
    const struct {
        const char* what;
        std::vector<std::uint8_t> frame;
    } rows[] = {
        {"a frame cut short", cut},
        {"the main form", EncodeFrame(mainForm)},
        {"a form past the last", EncodeFrame(pastTheLast)},
        {"a message of the other way", EncodeFrame(wrongWay)},
    };
    for (const auto& row : rows) {
        BareUi ui;
        EXPECT_EQ(ui.Next().type, UiType::Hello);
        ASSERT_EQ(::send(ui.fd, row.frame.data(), row.frame.size(), 0), static_cast<ssize_t>(row.frame.size()));
        EXPECT_EQ(ui.Status(), 3) << row.what;
    }
}
