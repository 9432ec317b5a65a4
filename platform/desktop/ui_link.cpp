/*
 * Runs the program's windows, message boxes, menu, help and tips in a separate process, started
 * when first needed, and exchanges frames with it over a socket pair. UiLink's methods record what
 * is open in State and send a message; replies come through Readable to Dispatch, which answers
 * waiting boxes, hands on the menu choice or runs the engine's form actions. Follow, called as
 * things open and close, chooses between pinging the process and counting down to its dismissal.
 * When the process fails, Lost settles the recorded state. Attach must come first for form events
 * to take effect.
 */
#include "platform/desktop/ui_link.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <vector>

#include "core/monitor.h"
#include "platform/desktop/ui_protocol.h"
#include "platform/form_actions.h"
#include "warn/warning_table.h"

#ifndef KELVO_UI_INSTALLED
#error "the build names the installed UI program (KELVO_UI_INSTALLED)"
#endif

namespace kelvo {

namespace {

using std::chrono::milliseconds;

// The descriptor the UI process finds its end of the socket on.
constexpr int kUiSocketFd = 3;
constexpr milliseconds kTipShownFor{10000};
constexpr milliseconds kLongestRetryPause{60000};
constexpr milliseconds kReapEvery{100};

// frmKelvo is not handed to the UI process, so the form methods below turn it away. Only the upper
// end is checked here; a number from the socket goes through FormFrom, which rejects negative ones
// before the cast.
bool IsUiForm(FormId form) { return form != FormId::frmKelvo && static_cast<int>(form) < kFormCount; }
bool IsAlert(FormId form) { return WarningOf(form) != nullptr; }
std::size_t Index(FormId form) { return static_cast<std::size_t>(form); }

// What closing the box returns: Cancel where there is one, else OK.
int DismissedAnswer(int style) { return (style & 0xF) == 1 ? IDCANCEL : IDOK; }

// The part before the last slash: "/a/b" gives "/a", while "/b" gives an empty string, to which
// "/kelvo-ui" can still be appended correctly.
std::string Directory(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string UiProgramPath() {
    char exe[4096];
    // readlink writes no terminating zero, so the string is built from the length it returns. If
    // it fails, the installed path is used.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        const std::string beside = Directory(std::string(exe, static_cast<std::size_t>(n))) + "/kelvo-ui";
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
    return KELVO_UI_INSTALLED;
}

// What the link remembers, and the handling of the process. The timers and the watch call back
// into this object, so the destructor cancels them; the loop is held by reference and must outlive
// it.
struct UiLink::State {
    State(EventLoop& l, UiLinkOptions o) : loop(l), options(std::move(o)) {
        if (options.program.empty()) options.program = UiProgramPath();
    }

    EventLoop& loop;
    UiLinkOptions options;
    Engine* engine = nullptr;
    std::unique_ptr<EngineFormActions> actions;
    AlertForegrounds alerts;

    // The UI process.
    pid_t pid = 0;
    // -1 while no process is connected. Running tests this and not pid, so a process told to leave
    // no longer counts although it may still be ending.
    int fd = -1;
    // Also the generation number by which Readable tells one process's socket from the next one's.
    int starts = 0;
    // Set by Hello. Pings are held back until then; startDeadline covers the time before.
    bool greeted = false;
    EventLoop::Id fdWatch = 0;
    EventLoop::Id startDeadline = 0;
    EventLoop::Id pingTimer = 0;
    EventLoop::Id pongDeadline = 0;
    EventLoop::Id idleTimer = 0;
    EventLoop::Id retryTimer = 0;
    milliseconds retryPause{0};
    std::uint32_t serial = 0;
    bool reportedMissing = false;

    // One form as the resident sees it. For an alert, loaded and visible outlive a lost process
    // and are sent to the next one; made and window belong to a single process and are cleared
    // with it.
    struct Form {
        bool loaded = false;
        bool visible = false;
        bool made = false;  // the UI process has said which window it is
        HWND window = 0;
        std::uint32_t opening = 0;  // the serial of the last OpenForm
    };
    std::array<Form, kFormCount> forms;
    // Kept apart from Form because UnloadForm resets the whole Form, which can happen while an
    // event of that form is still running; the guard has to survive that.
    std::array<bool, kFormCount> busy{};

    std::map<std::uint32_t, int> boxes;  // message boxes under way: serial, style
    // Answers by box serial, each kept until its own MsgBox collects it. Boxes can nest, so the
    // answer to an outer one may arrive while an inner one runs the loop.
    std::map<std::uint32_t, int> answers;
    std::uint32_t menuSerial = 0;
    MenuChosen menuChosen;
    bool helpOpen = false;
    bool tipShown = false;
    EventLoop::Id tipTimer = 0;

    // Ended UI processes not yet reaped.
    std::vector<pid_t> ended;
    EventLoop::Id reapTimer = 0;
    EventLoop::Id leaveDeadline = 0;

    // Asks the process to leave, then cancels the callbacks that hold this object. WNOHANG keeps
    // the teardown from blocking: only children that have already ended are collected.
    ~State() {
        if (fd >= 0) {
            SendFrame(fd, UiMessage{UiType::Leave, 0, {}, {}});
            ::close(fd);
        }
        for (EventLoop::Id t :
             {startDeadline, pingTimer, pongDeadline, idleTimer, retryTimer, tipTimer, reapTimer, leaveDeadline})
            if (t) loop.Cancel(t);
        if (fdWatch) loop.Unwatch(fdWatch);
        if (pid > 0) ended.push_back(pid);
        for (pid_t p : ended)
            ::waitpid(p, nullptr, WNOHANG);
    }

    // Never gives 0, even after wrapping past 4294967295: 0 marks messages that expect no reply,
    // and a Form that was never opened.
    std::uint32_t NextSerial() {
        if (++serial == 0) serial = 1;
        return serial;
    }

    // Zeroes the id as well, because a nonzero id is read as a timer under way. The timer
    // callbacks zero their own id first for the same reason.
    void CancelTimer(EventLoop::Id& timer) {
        if (timer) loop.Cancel(timer);
        timer = 0;
    }

    bool Running() const { return fd >= 0; }

    // A loaded form counts even while hidden, so hiding a form does not let the process go.
    bool AnythingOpen() const {
        for (const Form& f : forms)
            if (f.loaded) return true;
        return !boxes.empty() || menuChosen || helpOpen || tipShown;
    }

    // ---- the process

    bool EnsureRunning() { return Running() || Start(); }

    // Starts the process and sends it every form marked loaded, so a caller must mark its form
    // before calling. Gives false, with no process left behind, when the program cannot be run or
    // the socket pair or the fork fails.
    bool Start() {
        CancelTimer(retryTimer);
        const std::string& program = options.program;
        if (::access(program.c_str(), X_OK) != 0) {
            if (!reportedMissing)
                std::fprintf(stderr, "kelvo: the window program %s cannot be run; no window can open\n",
                             program.c_str());
            reportedMissing = true;
            return false;
        }
        int sv[2];
        // SOCK_SEQPACKET keeps the borders between messages, so frames are not run together. Both
        // ends close on exec; the child makes an exception for its own end below.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return false;
        // Everything the child needs, made before the fork: after it, only
        // calls that are safe in a copy of a threaded process.
        const std::string socketArg = "--socket=" + std::to_string(kUiSocketFd);
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(socketArg.c_str()), nullptr};
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(sv[0]);
            ::close(sv[1]);
            return false;
        }
        if (child == 0) {
            // Gone with the resident, even if it is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Had the parent died between the fork and the prctl, no signal would ever come; a
            // changed parent id shows that case.
            if (::getppid() != parent) ::_exit(127);
            // Blocked and ignored signals pass through exec, so without this the UI program would
            // start with the resident's mask and could miss a SIGTERM.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction dfl = {};
            dfl.sa_handler = SIG_DFL;
            // SIGKILL and SIGSTOP refuse the change, which does no harm, so the result is not
            // looked at.
            for (int s = 1; s < NSIG; ++s)
                ::sigaction(s, &dfl, nullptr);
            // dup2 gives a copy without the close-on-exec flag, but onto the same number it does
            // nothing and the flag stays; hence the separate case that clears it.
            if (sv[1] == kUiSocketFd) {
                ::fcntl(kUiSocketFd, F_SETFD, 0);
            } else if (::dup2(sv[1], kUiSocketFd) < 0) {
                ::_exit(127);
            }
            // Nothing else of the resident's (the X and bus connections).
            if (::syscall(SYS_close_range, kUiSocketFd + 1, ~0U, 0) != 0)
                for (int f = kUiSocketFd + 1; f < 1024; ++f)
                    ::close(f);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::close(sv[1]);
        fd = sv[0];
        pid = child;
        ++starts;
        greeted = false;
        const int generation = starts;
        fdWatch = loop.Watch(fd, POLLIN, [this, generation](short revents) { Readable(generation, revents); });
        // Hello cancels this. Pings do not start before Hello, so until then this deadline is what
        // catches a process that runs but never speaks.
        startDeadline = loop.After(options.startTimeout, [this] {
            startDeadline = 0;
            Lost("did not start in time");
        });
        // The alert windows still open from a process that ended.
        for (int i = 0; i < kFormCount; ++i)
            if (forms[static_cast<std::size_t>(i)].loaded) SendOpen(static_cast<FormId>(i));
        // When EnsureRunning led here, the caller may not have recorded what it opens, and this
        // begins the idle countdown; the caller's own Follow then cancels it.
        Follow();
        return true;
    }

    // Drops the process and settles what hung on it: alerts are kept for the next process, dialogs
    // are forgotten, boxes count as dismissed and the menu as closed without a choice. A failed
    // Send comes here too, so the state can change under any method that sends. A second call does
    // nothing.
    void Lost(const char* why) {
        if (!Running()) return;
        std::fprintf(stderr, "kelvo: the window process %s; its windows are gone\n", why);
        loop.Unwatch(fdWatch);
        fdWatch = 0;
        ::close(fd);
        fd = -1;
        ::kill(pid, SIGKILL);
        Ended(pid);
        pid = 0;
        greeted = false;
        // retryTimer, reapTimer and leaveDeadline are left running: they concern a process still
        // to come or ones already ended.
        for (EventLoop::Id* t : {&startDeadline, &pingTimer, &pongDeadline, &idleTimer, &tipTimer})
            CancelTimer(*t);

        bool alertsOwed = false;
        for (int i = 0; i < kFormCount; ++i) {
            Form& f = forms[static_cast<std::size_t>(i)];
            if (!f.loaded) continue;
            f.made = false;
            f.window = 0;
            // A warning given stays given: its window comes back with the
            // next UI process. A dialog goes as if cancelled.
            if (IsAlert(static_cast<FormId>(i))) {
                alertsOwed = true;
            } else {
                f = Form{};
            }
        }
        // emplace leaves an existing entry alone, so a box the user answered just before the loss
        // keeps that answer.
        for (const auto& [serial, style] : boxes)
            answers.emplace(serial, DismissedAnswer(style));
        if (menuChosen) {
            // Taken out and cleared before it runs, and run from the loop, because Lost can be
            // reached from the Send inside PopupMenu, whose caller does not expect its callback
            // yet.
            MenuChosen chosen = std::move(menuChosen);
            menuChosen = nullptr;
            menuSerial = 0;
            loop.After(milliseconds(0), [chosen = std::move(chosen)] { chosen(std::nullopt); });
        }
        helpOpen = false;
        tipShown = false;
        if (alertsOwed) ScheduleRetry();
    }

    void ScheduleRetry() {
        if (retryTimer) return;
        retryTimer = loop.After(retryPause, [this] {
            retryTimer = 0;
            if (!Running() && !Start()) ScheduleRetry();
        });
        // The pauses run 0, 1, 2, 4, 8, 16, 32 and then 60 seconds, the cap replacing 64. Hello
        // sets the pause back to 0, so a process that had started properly is replaced at the next
        // turn of the loop.
        retryPause = retryPause.count() == 0 ? milliseconds(1000) : std::min(retryPause * 2, kLongestRetryPause);
    }

    // Reaped without waiting: a process that has not ended yet is looked at
    // again shortly.
    void Ended(pid_t p) {
        ended.push_back(p);
        Reap();
    }

    void Reap() {
        const std::size_t reaped = std::erase_if(ended, [](pid_t p) {
            const pid_t r = ::waitpid(p, nullptr, WNOHANG);
            // ECHILD means there is no such child left to wait for; kept in the list, it would be
            // looked for without end.
            return r == p || (r < 0 && errno == ECHILD);
        });
        // Called once for a pass, however many processes it reaped, and after they have left the
        // list.
        if (reaped > 0 && options.ended) options.ended();
        if (!ended.empty() && !reapTimer)
            reapTimer = loop.After(kReapEvery, [this] {
                reapTimer = 0;
                Reap();
            });
    }

    // Run by the idle timer. It closes the socket without waiting for the process to end, so a new
    // one can be started while the old one is still leaving.
    void Leave() {
        idleTimer = 0;
        if (!Running() || AnythingOpen()) return;
        SendFrame(fd, UiMessage{UiType::Leave, 0, {}, {}});
        loop.Unwatch(fdWatch);
        fdWatch = 0;
        ::close(fd);
        fd = -1;
        for (EventLoop::Id* t : {&startDeadline, &pingTimer, &pongDeadline})
            CancelTimer(*t);
        const pid_t leaving = pid;
        pid = 0;
        ended.push_back(leaving);
        Reap();
        // One that does not leave is made to.
        CancelTimer(leaveDeadline);
        leaveDeadline = loop.After(options.answerTimeout, [this, leaving] {
            leaveDeadline = 0;
            // The id is killed only while it is still unreaped; once reaped, the system may have
            // given the same number to another process.
            if (std::find(ended.begin(), ended.end(), leaving) != ended.end()) ::kill(leaving, SIGKILL);
        });
    }

    // Pings while anything is open, the idle countdown while nothing is.
    void Follow() {
        if (!Running()) return;
        if (AnythingOpen()) {
            CancelTimer(idleTimer);
            // A timer under way is left alone, so frequent calls do not keep pushing the ping
            // back; the idle countdown below works the same way.
            if (!pingTimer) pingTimer = loop.After(options.pingInterval, [this] { Ping(); });
        } else {
            CancelTimer(pingTimer);
            CancelTimer(pongDeadline);
            if (!idleTimer) idleTimer = loop.After(options.idleExit, [this] { Leave(); });
        }
    }

    // At most one ping is unanswered at a time: while pongDeadline runs, or before Hello, only the
    // timer is set again. A failed Send has gone through Lost already, so nothing is left to
    // follow.
    void Ping() {
        pingTimer = 0;
        if (!Running()) return;
        if (!pongDeadline && greeted) {
            if (!Send(UiMessage{UiType::Ping, NextSerial(), {}, {}})) return;
            pongDeadline = loop.After(options.answerTimeout, [this] {
                pongDeadline = 0;
                Lost("stopped answering");
            });
        }
        Follow();
    }

    // False means there is no process any more. A full socket counts as a failure like a broken
    // one: nothing is queued, and Lost has run by the time this returns.
    bool Send(const UiMessage& m) {
        if (!Running()) return false;
        switch (SendFrame(fd, m)) {
            case SendResult::Sent: return true;
            case SendResult::Full: Lost("does not read what it is sent"); return false;
            case SendResult::Broken: Lost("ended"); return false;
        }
        return false;
    }

    // The form's window is made (or brought to the front) by the UI
    // process; a process started now is sent every loaded form anyway.
    bool Open(FormId form) {
        if (!Running()) return Start();
        SendOpen(form);
        return true;
    }

    // Each opening takes a new serial, which FormMade must repeat to be accepted. The numbers are
    // the form, whether it is visible, and then the settings; without an engine the settings are
    // zeros, so the message keeps its shape.
    void SendOpen(FormId form) {
        Form& f = forms[Index(form)];
        f.opening = NextSerial();
        UiMessage m{UiType::OpenForm, f.opening, {static_cast<std::int32_t>(form), f.visible ? 1 : 0}, {"", ""}};
        if (engine) {
            const FormValues values = FormValuesOf(engine->state);
            m.numbers.insert(m.numbers.end(), values.options.begin(), values.options.end());
            m.texts = {ValidUtf8(values.logFile), ValidUtf8(values.logMemo)};
        } else {
            m.numbers.resize(2 + kSettingCount, 0);
        }
        Send(m);
    }

    // ---- from the UI process

    void Readable(int generation, short revents) {
        // Each frame is handled before the next is read: a handler may run
        // the loop (a message box) and read the ones after it itself.
        for (;;) {
            // A handler may have lost this process and even started another; fd would then be the
            // new one's, which has its own watch.
            if (!Running() || starts != generation) return;
            Received r = ReceiveFrame(fd);
            switch (r.status) {
                case ReceiveStatus::Message: Dispatch(r.message); continue;
                case ReceiveStatus::Nothing:
                    // A hang-up is acted on only once nothing is left to read, so the last
                    // messages of a process that ended are still handled.
                    if (revents & (POLLHUP | POLLERR)) Lost("ended");
                    return;
                case ReceiveStatus::Closed: Lost("ended"); return;
                case ReceiveStatus::Broken:
                    std::fprintf(stderr, "kelvo: a broken message from the window process: %s\n", r.error.c_str());
                    Lost("sent a broken message");
                    return;
            }
        }
    }

    static bool FormFrom(std::int32_t n, FormId& form) {
        if (n < 0 || n >= kFormCount) return false;
        form = static_cast<FormId>(n);
        return IsUiForm(form);
    }

    // A form's event runs only when the form is loaded and none of its
    // events is under way: the message box that Start shows runs the loop,
    // and a second press that came meanwhile must not start the log twice,
    // as a press behind a modal box never could.
    template <class Event>
    void Handle(FormId form, Event event) {
        if (!actions || !forms[Index(form)].loaded || busy[Index(form)]) return;
        busy[Index(form)] = true;
        event();
        busy[Index(form)] = false;
    }

    // A case that returns has dealt with its message, or let a late one pass. A case that breaks
    // has met a type or form number that does not belong here, and the process is given up below.
    void Dispatch(const UiMessage& m) {
        FormId form{};
        switch (m.type) {
            case UiType::Hello:
                // Refused before retryPause is cleared, so with an alert waiting, a UI program of
                // another version is tried at growing pauses and not at once each time.
                if (m.numbers[0] != kUiProtocolVersion) {
                    Lost("speaks another version of the protocol");
                    return;
                }
                greeted = true;
                retryPause = milliseconds(0);
                CancelTimer(startDeadline);
                return;
            case UiType::Pong: CancelTimer(pongDeadline); return;
            case UiType::FormMade:
                if (!FormFrom(m.numbers[0], form)) break;
                // Only the answer to the latest opening: an earlier one may
                // name the window of a load since undone.
                if (forms[Index(form)].loaded && forms[Index(form)].opening == m.serial) {
                    forms[Index(form)].made = true;
                    forms[Index(form)].window = static_cast<HWND>(m.numbers[1]);
                }
                return;
            case UiType::Answer:
                // An answer to a box no longer waited for is ignored, and a button other than OK
                // or Cancel counts as closing the box.
                if (boxes.count(m.serial)) {
                    const int button = m.numbers[0];
                    answers[m.serial] =
                        button == IDOK || button == IDCANCEL ? button : DismissedAnswer(boxes[m.serial]);
                }
                return;
            case UiType::MenuChosen:
                if (menuChosen && m.serial == menuSerial) {
                    // Cleared before the callback runs, so that the callback can open another
                    // menu. An index outside the entries, such as -1, leaves the item empty:
                    // nothing was chosen.
                    MenuChosen chosen = std::move(menuChosen);
                    menuChosen = nullptr;
                    menuSerial = 0;
                    const std::int32_t i = m.numbers[0];
                    std::optional<MenuItem> item;
                    if (i >= 0 && static_cast<std::size_t>(i) < kMenuEntries.size())
                        item = kMenuEntries[static_cast<std::size_t>(i)].item;
                    Follow();
                    chosen(item);
                }
                return;
            case UiType::HelpClosed:
                helpOpen = false;
                Follow();
                return;
            case UiType::FormStart: Handle(FormId::frmStart, [&] { actions->Start(m.texts[0], m.texts[1]); }); return;
            case UiType::FormUpdate:
                Handle(FormId::frmConfig, [&] {
                    ConfigSelection selection{};
                    std::copy(m.numbers.begin(), m.numbers.end(), selection.begin());
                    actions->Update(selection);
                });
                return;
            case UiType::FormClose:
                if (!FormFrom(m.numbers[0], form)) break;
                Handle(form, [&] { actions->Close(form); });
                return;
            case UiType::FormRaise:
                if (!FormFrom(m.numbers[0], form)) break;
                // Not run through Handle, so an alert can be raised while one of its events is
                // under way; for other forms the message is ignored.
                if (actions && forms[Index(form)].loaded && IsAlert(form)) actions->Raise(form);
                return;
            default: break;
        }
        std::fprintf(stderr, "kelvo: the window process sent %s with %d, not expected here\n", UiTypeName(m.type),
                     m.numbers.empty() ? 0 : m.numbers[0]);
        Lost("sent a message out of place");
    }
};

UiLink::UiLink(EventLoop& loop, UiLinkOptions options) : state_(std::make_unique<State>(loop, std::move(options))) {}

UiLink::~UiLink() = default;

// The engine is kept by address and must outlive its use here. Until this call form events are
// dropped.
void UiLink::Attach(Engine& engine) {
    state_->engine = &engine;
    state_->actions = std::make_unique<EngineFormActions>(engine);
}

bool UiLink::LoadForm(FormId form) {
    if (!IsUiForm(form)) return false;
    State& s = *state_;
    State::Form& f = s.forms[Index(form)];
    if (f.loaded) return true;
    if (s.engine) s.alerts.Loading(s.engine->platform, form);
    // Marked before Open, because a process started there is sent only the forms already marked.
    f.loaded = true;
    // The alert windows show themselves as they load.
    f.visible = IsAlert(form);
    if (s.Open(form)) {
        s.Follow();
        return true;
    }
    // An alert stays loaded although false is returned, and appears when a retry succeeds; another
    // form is forgotten.
    if (IsAlert(form)) {
        s.ScheduleRetry();
    } else {
        f = State::Form{};
    }
    return false;
}

bool UiLink::ShowForm(FormId form, bool modal) {
    if (!IsUiForm(form)) return false;
    State& s = *state_;
    State::Form& f = s.forms[Index(form)];
    if (!f.loaded) {
        if (s.engine) s.alerts.Loading(s.engine->platform, form);
        f.loaded = true;
    }
    f.visible = true;
    if (!s.Open(form)) {
        if (IsAlert(form)) {
            s.ScheduleRetry();
        } else {
            f = State::Form{};
        }
        return false;
    }
    s.Follow();
    // Other events go on being handled while this waits. Hiding or unloading the form ends the
    // wait, and so does losing the process for a dialog, whose Form is then reset.
    if (modal) s.loop.RunUntil([&] { return !s.forms[Index(form)].loaded || !s.forms[Index(form)].visible; });
    return true;
}

void UiLink::HideForm(FormId form) {
    if (!IsUiForm(form)) return;
    State& s = *state_;
    State::Form& f = s.forms[Index(form)];
    if (!f.loaded || !f.visible) return;
    f.visible = false;
    s.Send(UiMessage{UiType::HideForm, 0, {static_cast<std::int32_t>(form)}, {}});
}

void UiLink::UnloadForm(FormId form) {
    if (!IsUiForm(form)) return;
    State& s = *state_;
    if (!s.forms[Index(form)].loaded) return;
    // Reset before the send: if that send fails, Lost must not find an alert here and bring back
    // the window just closed.
    s.forms[Index(form)] = State::Form{};
    if (s.engine) s.alerts.Unloaded(s.engine->platform, form);
    s.Send(UiMessage{UiType::CloseForm, 0, {static_cast<std::int32_t>(form)}, {}});
    s.Follow();
}

bool UiLink::IsFormLoaded(FormId form) const { return IsUiForm(form) && state_->forms[Index(form)].loaded; }

// 0 until the process has answered the opening with FormMade. The substitute is the form's index
// plus one, so that form 0 does not get the value that means no window.
HWND UiLink::FormHandle(FormId form) const {
    if (!IsUiForm(form)) return 0;
    const State::Form& f = state_->forms[Index(form)];
    if (!f.loaded || !f.made) return 0;
    // Without X11 the UI process names no window: a number of our own.
    return f.window != 0 ? f.window : static_cast<HWND>(Index(form) + 1);
}

// Window 0 has to be ruled out, since FormHandle gives 0 for forms without a window and would
// match. True means the request was passed on, not that the window is active.
bool UiLink::ActivateWindow(HWND window) {
    for (int i = 0; i < kFormCount; ++i) {
        const FormId form = static_cast<FormId>(i);
        if (window != 0 && FormHandle(form) == window) {
            state_->Send(UiMessage{UiType::ActivateForm, 0, {i}, {}});
            return true;
        }
    }
    return false;
}

bool UiLink::RaiseWindow(HWND window) {
    for (int i = 0; i < kFormCount; ++i) {
        const FormId form = static_cast<FormId>(i);
        if (window != 0 && FormHandle(form) == window) {
            state_->Send(UiMessage{UiType::RaiseForm, 0, {i}, {}});
            return true;
        }
    }
    return false;
}

int UiLink::MsgBox(std::string_view prompt, int style, std::string_view title) {
    State& s = *state_;
    if (!s.EnsureRunning()) return DismissedAnswer(style);
    const std::uint32_t serial = s.NextSerial();
    // Recorded before the send, so that a Lost during it finds the box and answers it.
    s.boxes[serial] = style;
    s.Follow();
    s.Send(UiMessage{UiType::MessageBox, serial, {style}, {ValidUtf8(prompt), ValidUtf8(title)}});
    // Blocks this caller but not the program: the loop goes on, and other boxes may open and close
    // meanwhile, so only this serial's answer counts.
    s.loop.RunUntil([&] { return s.answers.count(serial) != 0; });
    int answer = DismissedAnswer(style);
    if (auto it = s.answers.find(serial); it != s.answers.end()) {
        answer = it->second;
        s.answers.erase(it);
    }
    s.boxes.erase(serial);
    s.Follow();
    return answer;
}

bool UiLink::MessageBoxOpen() const {
    // A box that has been answered (closed, or its process gone) is down,
    // though its MsgBox may not have returned yet.
    for (const auto& [serial, style] : state_->boxes)
        if (state_->answers.count(serial) == 0) return true;
    return false;
}

void UiLink::RaiseMessageBox() {
    State& s = *state_;
    if (MessageBoxOpen() && s.Running()) s.Send(UiMessage{UiType::RaiseMessageBox, 0, {}, {}});
}

void UiLink::ShowHelp(const std::string& path, const std::string& name) {
    State& s = *state_;
    if (!s.EnsureRunning()) return;
    // Set before the send, so that a failure there clears it again through Lost.
    s.helpOpen = true;
    s.Send(UiMessage{UiType::ShowHelp, 0, {}, {ValidUtf8(path), ValidUtf8(name)}});
    s.Follow();
}

void UiLink::QuitHelp() {
    State& s = *state_;
    if (!s.helpOpen) return;
    s.helpOpen = false;
    s.Send(UiMessage{UiType::QuitHelp, 0, {}, {}});
    s.Follow();
}

void UiLink::PopupMenu(const MenuRequest& request, MenuChosen chosen) {
    State& s = *state_;
    // The empty choice comes from the loop, so the callback does not run before PopupMenu has
    // returned.
    const auto nothing = [&s, &chosen] {
        s.loop.After(milliseconds(0), [chosen = std::move(chosen)] { chosen(std::nullopt); });
    };
    // A request while a menu is open closes that menu instead of replacing it. The new callback
    // gets no choice; the first one still waits for its own MenuChosen.
    if (s.menuChosen) {
        s.Send(UiMessage{UiType::CloseMenu, 0, {}, {}});
        nothing();
        return;
    }
    if (!s.EnsureRunning()) {
        nothing();
        return;
    }
    // One bit for each entry, by its index: entries 0 and 2 checked give 1 + 4 = 5.
    std::int32_t checks = 0;
    for (std::size_t i = 0; i < request.checked.size(); ++i)
        if (request.checked[i]) checks |= 1 << i;
    s.menuSerial = s.NextSerial();
    s.menuChosen = std::move(chosen);
    s.Follow();
    const MenuAnchor& a = request.anchor;
    s.Send(UiMessage{UiType::ShowMenu, s.menuSerial, {checks, a.x, a.y, a.width, a.height}, {}});
}

bool UiLink::MenuOpen() const { return static_cast<bool>(state_->menuChosen); }

void UiLink::ShowTip(std::string_view text, int x, int y) {
    State& s = *state_;
    if (!s.EnsureRunning()) return;
    s.tipShown = true;
    // A new tip gets the full time again and is not cut short by the timer of the one before.
    s.CancelTimer(s.tipTimer);
    // The tip goes by itself after a while; so does the reason to stay.
    s.tipTimer = s.loop.After(kTipShownFor, [&s] {
        s.tipTimer = 0;
        s.tipShown = false;
        s.Follow();
    });
    s.Send(UiMessage{UiType::ShowTip, 0, {x, y}, {ValidUtf8(text)}});
    s.Follow();
}

void UiLink::HideTip() {
    State& s = *state_;
    if (!s.tipShown) return;
    s.tipShown = false;
    s.CancelTimer(s.tipTimer);
    s.Send(UiMessage{UiType::HideTip, 0, {}, {}});
    s.Follow();
}

// 0 as soon as a process has been lost or told to leave, even if it has not ended yet.
pid_t UiLink::UiProcess() const { return state_->pid; }

int UiLink::UiStarts() const { return state_->starts; }

}  // namespace kelvo
