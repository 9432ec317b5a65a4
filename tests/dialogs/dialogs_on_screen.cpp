// Every window of this part opened for real on an X display with a window
// manager: the three alert windows through the warnings, the log start
// dialog through its menu command, the settings dialog through the forms
// service, all on the desktop platform. Checks what the window manager
// sees (frames, places, task-bar state, allowed actions, the active
// window), drives them with real key presses, checks that the Japanese
// texts have glyphs, and saves screenshots.
//
//   kelvo_dialogs_on_screen OUTDIR     (run by on_screen.sh under Xvfb)
// Exit status 0 all checks passed, 1 some failed, 77 no X display to use.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/monitor.h"
#include "glyph_check.h"
#include "log/log_commands.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/qt/alert_window.h"
#include "platform/qt/dialog_forms.h"
#include "platform/qt/frm_config.h"
#include "platform/qt/frm_start.h"
#include "platform/qt/message_box.h"
#include "settings/settings_data.h"
#include "warn/warnings.h"
#include "x11_probe.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Both counters change only in Check. At the end main prints them and turns any failure into exit
// status 1.
int passes = 0;
int failures = 0;

// A failed check is only counted and the run goes on, so a caller that needs the checked object
// must test it again and return before using it.
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    // Flushing after each result keeps the lines so far in the output if a later step crashes.
    std::fflush(stdout);
    // The conditional yields the counter itself, not a copy, so the increment lands on passes or
    // failures.
    ++(ok ? passes : failures);
}

// Lets the window manager and the program answer each other until `ready`
// holds, for at most ten seconds.
bool WaitFor(const std::function<bool()>& ready) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before any event is handled, so one that already holds returns
    // without sleeping. The time limit is looked at only between tests, so a slow `ready` can
    // stretch it.
    while (!ready()) {
        if (t.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    // One more pass handles events that were still queued when the condition came true, so the
    // caller's next lines see their effects.
    QCoreApplication::processEvents();
    return true;
}

bool Contains(const std::vector<std::string>& v, const char* s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// What the window asks of its frame (Motif hints): to be moved, and closed
// exactly when it has a close box; never resized, minimised or maximised.
constexpr long kMwmFunctions = 1, kMwmResize = 2, kMwmMove = 4, kMwmMinimize = 8, kMwmMaximize = 16, kMwmClose = 32;
// The size is tested before the first two elements are read. With a close box, functions 4 + 32 =
// 36 pass; without one, 4 alone passes. Adding resize (2) gives 38 and fails either way.
bool AsksForFrame(const X11Probe& x, unsigned long window, bool closeBox) {
    const std::vector<long> h = x.MotifHints(window);
    if (h.size() < 2 || !(h[0] & kMwmFunctions)) return false;
    const long f = h[1];
    return (f & kMwmMove) && !(f & (kMwmResize | kMwmMinimize | kMwmMaximize)) && (((f & kMwmClose) != 0) == closeBox);
}

// Asking Qt for winId creates the native window if there is none yet, so the result can be
// compared with the ids the X server reports.
unsigned long Wid(QWidget& w) { return static_cast<unsigned long>(w.winId()); }

std::string Listed(const std::vector<X11Probe::FrameButton>& buttons) {
    std::string out;
    for (const X11Probe::FrameButton& b : buttons)
        out += " " + (b.name.empty() ? std::to_string(b.rect.width) + "x" + std::to_string(b.rect.height) : b.name);
    return out.empty() ? " none" : out;
}

// The buttons the window manager drew in the title bar are the boxes the
// form has: a close box or none, nothing to minimise, maximise or roll up.
// Openbox's buttons are unnamed windows: its window icon and the close box,
// which it draws on every window that has a title. IceWM names its own;
// its raise-or-lower button ("Lower") belongs to every window there. False
// with `seen` empty where the window manager draws its buttons otherwise.
bool RightBoxes(const X11Probe& x, unsigned long window, bool closeBox, const std::string& wm, std::string& seen) {
    const std::vector<X11Probe::FrameButton> buttons = x.TitleButtons(window);
    seen = Listed(buttons);
    if (wm == "Openbox") return buttons.size() == 2;
    if (wm.rfind("IceWM", 0) == 0) {
        bool close = false;
        for (const X11Probe::FrameButton& b : buttons) {
            if (b.name == "Close") close = true;
            else if (b.name != "Lower" && !(closeBox && b.name == "SysMenu")) return false;
        }
        return close == closeBox;
    }
    seen.clear();
    return false;
}

// Checks the frame's buttons where the window manager's can be read.
void CheckBoxes(const X11Probe& x, unsigned long window, bool closeBox, const std::string& wm,
                const std::string& what) {
    std::string seen;
    const bool right = RightBoxes(x, window, closeBox, wm, seen);
    if (seen.empty()) {
        std::printf("(%s: the title bar's buttons cannot be read under %s)\n", what.c_str(), wm.c_str());
        return;
    }
    Check(right, what + (closeBox ? " shows a close box and nothing else:" : " shows no box of its own:") + seen);
}

// A request to minimise, as a minimise button or a task bar sends it,
// is refused: the window stays on the screen.
bool RefusesToMinimise(const X11Probe& x, unsigned long window) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(window)});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 700) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    const std::vector<std::string> states = x.States(window);
    return x.Mapped(window) && std::find(states.begin(), states.end(), "_NET_WM_STATE_HIDDEN") == states.end();
}

// Makes the window look like any other dialog to the window manager, as
// one that disregards what the window asks of its frame would see it.
void AskForNothing(unsigned long window) {
    const QString id = QString::number(window);
    QProcess::execute(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), id, QStringLiteral("-f"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                       QStringLiteral("32a"), QStringLiteral("-set"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                       QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")});
    // Openbox reads the window type again when the Motif hints change.
    QProcess::execute(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), id, QStringLiteral("-remove"), QStringLiteral("_MOTIF_WM_HINTS")});
}

void Click(const ScreenRect& r) {
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(r.x + r.width / 2),
                       QString::number(r.y + r.height / 2), QStringLiteral("click"), QStringLiteral("1")});
}

// Real key presses through the X server, to whichever window has the focus.
void Keys(const QStringList& args) {
    // This blocks until xdotool has exited and runs no Qt events meanwhile. The key presses reach
    // the widgets only when events are next processed, so their effects must be checked through
    // WaitFor.
    QProcess::execute(QStringLiteral("xdotool"),
                      QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + args);
}
// Types into whichever window has the focus, like Keys, with 20 ms between characters.
void Type(const QString& text) {
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

std::string Rect(const ScreenRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Waits until the window manager has framed the window where the program
// put it (the place settles once the frame is known).
bool Framed(X11Probe& x, QWidget& w) {
    return WaitFor([&] {
        if (!x.Mapped(Wid(w))) return false;
        const ScreenRect r = x.Outer(Wid(w));
        const QRect f = w.frameGeometry();
        // Before Qt knows the frame, frameGeometry can equal the bare client area and match an
        // unframed window. Requiring the outer width to exceed the client width rules that out;
        // after that, place and size must agree exactly between the X server and Qt.
        return r.width > w.width() && r.x == f.x() && r.y == f.y() && r.width == f.width() && r.height == f.height();
    });
}

void CheckGlyphs(const QString& text, const QFont& font, const std::string& where) {
    // An empty result means that nothing is missing; otherwise the missing characters are added to
    // the result line.
    const QString missing = MissingGlyphs(text, font);
    Check(missing.isEmpty(), where + ": \"" + text.toStdString() + "\" has glyphs" +
                                 (missing.isEmpty() ? "" : " (missing: " + missing.toStdString() + ")"));
}

void Shot(const QString& path, const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen, so the picture includes the frames drawn by the window
    // manager, which grabbing the widget itself would leave out.
    const QPixmap all = screen->grabWindow(0);
    // The margin can reach past the screen edge; clipping keeps the copy within pixels that were
    // really grabbed. A file that cannot be written counts as a failed check.
    const QRect clip = area.intersected(QRect(QPoint(0, 0), all.size()));
    Check(all.copy(clip).save(path), "screenshot " + path.toStdString());
}

QRect Around(std::initializer_list<ScreenRect> rects, int margin) {
    // United with a null rectangle, a rectangle is returned unchanged, so the empty start does not
    // pull the result towards 0,0. One 50x50 window at 100,100 with margin 24 gives 98x98 at
    // 76,76.
    QRect u;
    for (const ScreenRect& r : rects)
        u = u.united(QRect(r.x, r.y, r.width, r.height));
    return u.adjusted(-margin, -margin, margin, margin);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvo_dialogs_on_screen OUTDIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "kelvo_dialogs_on_screen: needs an X display (platform is %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 77;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    X11Probe x;
    if (!x.Connected() || !WaitFor([&] { return x.WindowManagerRunning(); })) {
        std::fprintf(stderr, "kelvo_dialogs_on_screen: no window manager on the display\n");
        return 77;
    }

    const std::string wm = x.WindowManagerName();
    std::printf("window manager: %s\n", wm.c_str());

    // The detector itself: a character no font has is reported.
    Check(!MissingGlyphs(QString::fromUcs4(U"\u0378"), QFont()).isEmpty(), "the glyph check sees a missing glyph");

    QTemporaryDir root;
    DesktopOptions options;
    options.powerSupplyRoot = (root.path() + QStringLiteral("/power_supply")).toStdString();
    options.settingsDirectory = (root.path() + QStringLiteral("/config")).toStdString();
    options.dataSearch.currentDirectory = root.path().toStdString();
    options.dataSearch.executableDirectory = "";
    options.dataSearch.dataDirs = {};
    options.endProgram = [] {};
    DesktopPlatform platform(CodePage::Utf8, std::move(options));
    std::vector<std::string> boxes;
    std::function<void()> duringBox;
    platform.answerMessageBox = [&](std::string_view prompt, int style, std::string_view) {
        boxes.push_back(std::string(prompt) + " " + std::to_string(style));
        if (duringBox) duringBox();
        return IDOK;
    };
    Engine engine(platform);
    FormActions& formActions = platform.KeepFormActions(std::make_unique<EngineFormActions>(engine));
    RegisterDialogForms(formActions, [&](FormId f, FormFactory make) { platform.RegisterForm(f, std::move(make)); });
    InitMonitor(engine);
    const ScreenMetrics screen = platform.Screen();
    std::printf("screen %.0f x %.0f twips, %.2f twips per pixel\n", screen.widthTwips, screen.heightTwips,
                screen.twipsPerPixelX);

    // The window the user was working in.
    QWidget user;
    user.setWindowTitle(QStringLiteral("user window"));
    user.setGeometry(40, 40, 300, 200);
    user.show();
    // Activated as a pager does: openbox may refuse a new program's own
    // request for the focus.
    Check(WaitFor([&] {
              QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowactivate"), QString::number(Wid(user))});
              return x.ActiveWindow() == Wid(user);
          }),
          "the user's window is active");

    // ---- the three alert windows, opened by the warnings
    engine.state.Window = kTrue;
    constexpr FormId alerts[] = {FormId::frm30min, FormId::frm15min, FormId::frm05min};
    std::vector<AlertWindow*> windows;
    for (std::int32_t remaining : {1800, 900, 300}) {
        engine.state.Remaining = remaining;
        CheckWarnings(engine);
        windows.push_back(dynamic_cast<AlertWindow*>(platform.Form(alerts[windows.size()])));
        Check(windows.back() != nullptr, std::string(FormName(alerts[windows.size() - 1])) + " loaded");
        if (!windows.back()) return 1;
        Check(Framed(x, windows.back()->Window()), std::string(FormName(alerts[windows.size() - 1])) + " framed");
    }
    Check(platform.AlertPrevWindow(FormId::frm30min) == Wid(user), "frm30min's PrevWindow is the user's window");

    const int cx = static_cast<int>(screen.widthTwips / 2 / screen.twipsPerPixelX);
    const int cy = static_cast<int>(screen.heightTwips / 2 / screen.twipsPerPixelY);
    std::vector<ScreenRect> outer;
    for (AlertWindow* a : windows)
        outer.push_back(x.Outer(Wid(a->Window())));
    for (std::size_t i = 0; i < 3; ++i) {
        const char* name = FormName(alerts[i]);
        QWidget& w = windows[i]->Window();
        std::printf("%s: client %dx%d, outer %s\n", name, w.width(), w.height(), Rect(outer[i]).c_str());
        const std::vector<std::string> states = x.States(Wid(w));
        Check(Contains(states, "_NET_WM_STATE_SKIP_TASKBAR"), std::string(name) + " has no task-bar button");
        Check(AsksForFrame(x, Wid(w), true), std::string(name) + " asks for a frame that moves and closes only");
        const std::vector<std::string> actions = x.AllowedActions(Wid(w));
        Check(Contains(actions, "_NET_WM_ACTION_CLOSE"), std::string(name) + " can be closed from its frame");
        std::string listed;
        for (const std::string& a : actions)
            listed += " " + a;
        for (const std::string& a : x.WindowTypes(Wid(w)))
            listed += " type " + a;
        Check(!Contains(actions, "_NET_WM_ACTION_RESIZE") && !Contains(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ") &&
                  !Contains(actions, "_NET_WM_ACTION_MAXIMIZE_VERT") && !Contains(actions, "_NET_WM_ACTION_MINIMIZE"),
              std::string(name) + " cannot be resized, maximised or minimised:" + listed);
        CheckBoxes(x, Wid(w), true, wm, name);
        Check(RefusesToMinimise(x, Wid(w)), std::string(name) + " cannot be minimised by a request");
        CheckGlyphs(windows[i]->cmdOK().text(), windows[i]->cmdOK().font(), std::string(name) + " cmdOK");
        CheckGlyphs(w.windowTitle(), w.font(), std::string(name) + " title");
    }
    Check(outer[0].x + outer[0].width == cx && outer[0].y + outer[0].height == cy,
          "frm30min's outer lower-right corner is at the centre " + Rect(outer[0]));
    Check(outer[1].x == cx && outer[1].y + outer[1].height == cy,
          "frm15min's outer lower-left corner is at the centre " + Rect(outer[1]));
    Check(outer[2].x + outer[2].width == cx && outer[2].y == cy,
          "frm05min's outer upper-right corner is at the centre " + Rect(outer[2]));
    Check(!outer[0].Intersects(outer[1]) && !outer[0].Intersects(outer[2]) && !outer[1].Intersects(outer[2]),
          "no alert window covers another");

    // Raising: one tick of frm05min's timer makes it the active window.
    QMetaObject::invokeMethod(&windows[2]->Timeup(), "timeout");
    Check(WaitFor([&] { return x.ActiveWindow() == Wid(windows[2]->Window()); }),
          "a tick of frm05min's timer brings it to the front");
    Shot(out + QStringLiteral("/alert-windows.png"), Around({outer[0], outer[1], outer[2]}, 24));

    // Closing hands the foreground back: frm05min by Enter, frm15min by
    // the window manager's close, frm30min by its button.
    const unsigned long prev05 = platform.AlertPrevWindow(FormId::frm05min);
    Keys({QStringLiteral("Return")});
    Check(WaitFor([&] { return !platform.IsFormLoaded(FormId::frm05min); }), "Enter closes frm05min");
    std::printf("frm05min's PrevWindow: 0x%lx\n", prev05);
    if (prev05 != 0 && (prev05 == Wid(user) || platform.IsFormLoaded(FormId::frm15min)))
        Check(WaitFor([&] { return x.ActiveWindow() == prev05; }), "frm05min handed the foreground back");

    const unsigned long prev15 = platform.AlertPrevWindow(FormId::frm15min);
    x.RequestClose(Wid(windows[1]->Window()));
    Check(WaitFor([&] { return !platform.IsFormLoaded(FormId::frm15min); }), "the close box closes frm15min");
    if (prev15 == Wid(user) || prev15 == Wid(windows[0]->Window()))
        Check(WaitFor([&] { return x.ActiveWindow() == prev15; }), "frm15min handed the foreground back");

    windows[0]->cmdOK().click();
    Check(WaitFor([&] { return !platform.IsFormLoaded(FormId::frm30min); }), "cmdOK closes frm30min");
    Check(WaitFor([&] { return x.ActiveWindow() == Wid(user); }),
          "frm30min handed the foreground to the user's window");

    // ---- the log start dialog
    const QString logPath = root.path() + QStringLiteral("/on-screen.log");
    LogStartCommand(engine);
    auto* start = dynamic_cast<FrmStart*>(platform.Form(FormId::frmStart));
    Check(start != nullptr, "ログ開始 opens frmStart");
    if (!start) return 1;
    QWidget& sw = start->Window();
    Check(Framed(x, sw), "frmStart framed");
    const ScreenRect so = x.Outer(Wid(sw));
    Check(std::abs(so.x + so.width / 2 - cx) <= 1 && std::abs(so.y + so.height / 2 - cy) <= 1,
          "frmStart is centred by its outer size " + Rect(so));
    Check(Contains(x.States(Wid(sw)), "_NET_WM_STATE_SKIP_TASKBAR"), "frmStart has no task-bar button");
    Check(AsksForFrame(x, Wid(sw), true), "frmStart asks for a frame that moves and closes only");
    Check(Contains(x.AllowedActions(Wid(sw)), "_NET_WM_ACTION_CLOSE"), "frmStart has a close box");
    Check(WaitFor([&] { return x.ActiveWindow() == Wid(sw); }), "frmStart is active");
    Check(WaitFor([&] { return QApplication::focusWidget() == &start->txtFile(); }), "the file name box has the focus");
    Check(start->txtFile().selectedText() == QStringLiteral("KELVO.LOG"), "the file name is selected");
    for (QWidget* wdg : std::initializer_list<QWidget*>{&start->lblFile(), &start->lblMemo(), &start->txtMemo()})
        CheckGlyphs(wdg->property("text").toString(), wdg->font(), "frmStart " + wdg->objectName().toStdString());
    CheckGlyphs(sw.windowTitle(), sw.font(), "frmStart title");
    Shot(out + QStringLiteral("/log-start-dialog.png"), Around({so}, 24));

    // Typed over the selection, Tab to the memo, typed over, Enter.
    Type(logPath);
    Keys({QStringLiteral("Tab")});
    Type(QStringLiteral("on screen"));
    Check(WaitFor([&] { return start->txtMemo().text() == QStringLiteral("on screen"); }), "typing replaced the memo");
    QStringList linesDuringBox;
    duringBox = [&] {
        QFile f(logPath);
        if (f.open(QIODevice::ReadOnly))
            linesDuringBox = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };
    Keys({QStringLiteral("Return")});
    Check(WaitFor([&] { return !platform.IsFormLoaded(FormId::frmStart); }),
          "Enter starts the log and closes frmStart");
    duringBox = nullptr;
    Check(linesDuringBox.size() == 3 && linesDuringBox[0] == QStringLiteral("\"on screen\",1,7,0"),
          "three lines in the log by the time of the message");
    Check(!boxes.empty() && boxes.back() == "ログを開始しました 64", "the success message");
    Check(engine.state.LogActive == kTrue, "logging is on");

    // ---- the settings dialog
    platform.ShowForm(FormId::frmConfig, 0);
    auto* config = dynamic_cast<FrmConfig*>(platform.Form(FormId::frmConfig));
    Check(config != nullptr, "frmConfig opens");
    if (!config) return 1;
    QWidget& cw = config->Window();
    Check(Framed(x, cw), "frmConfig framed");
    const ScreenRect co = x.Outer(Wid(cw));
    Check(std::abs(co.x + co.width / 2 - cx) <= 1 && std::abs(co.y + co.height / 2 - cy) <= 1,
          "frmConfig is centred by its outer size " + Rect(co));
    Check(Contains(x.States(Wid(cw)), "_NET_WM_STATE_SKIP_TASKBAR"), "frmConfig has no task-bar button");
    Check(AsksForFrame(x, Wid(cw), false), "frmConfig asks for a frame that only moves");
    {
        const std::vector<std::string> actions = x.AllowedActions(Wid(cw));
        Check(!Contains(actions, "_NET_WM_ACTION_RESIZE") && !Contains(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ") &&
                  !Contains(actions, "_NET_WM_ACTION_MAXIMIZE_VERT") && !Contains(actions, "_NET_WM_ACTION_MINIMIZE"),
              "frmConfig cannot be resized, maximised or minimised");
        // Openbox keeps a close box on every window, whatever the window asks.
        if (wm != "Openbox") Check(!Contains(actions, "_NET_WM_ACTION_CLOSE"), "frmConfig has no close box");
    }
    CheckBoxes(x, Wid(cw), wm == "Openbox", wm, "frmConfig");
    Check(WaitFor([&] { return QApplication::focusWidget() == &config->cmdUpdate(); }), "設定更新 has the focus");
    CheckGlyphs(cw.windowTitle(), cw.font(), "frmConfig title");
    for (QPushButton* b : {&config->cmdUpdate(), &config->cmdClose()})
        CheckGlyphs(b->text(), b->font(), "frmConfig " + b->objectName().toStdString());
    for (QGroupBox* g : cw.findChildren<QGroupBox*>())
        CheckGlyphs(g->title().remove(QLatin1Char('&')), g->font(), "frmConfig " + g->objectName().toStdString());
    for (QRadioButton* r : cw.findChildren<QRadioButton*>())
        CheckGlyphs(r->text(), r->font(), "frmConfig " + r->objectName().toStdString());
    Shot(out + QStringLiteral("/settings-dialog.png"), Around({co}, 24));
    // Each row of options lies inside its frame: below the frame's top
    // line, as the style draws it in the font in use.
    for (std::size_t g = 0; g < kSettingCount; ++g) {
        QGroupBox& frame = config->Frame(g);
        QStyleOptionGroupBox option;
        option.initFrom(&frame);
        option.text = frame.title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect line =
            frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, &frame);
        const QRect label =
            frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
        bool inside = true;
        for (QRadioButton* b : frame.findChildren<QRadioButton*>())
            inside = inside && b->geometry().top() > line.top() && b->geometry().top() > label.bottom() &&
                     b->geometry().bottom() < line.bottom();
        Check(inside, frame.objectName().toStdString() + ": its options lie below its top line (at " +
                          std::to_string(line.top()) + ") and its caption (to " + std::to_string(label.bottom()) + ")");
    }

    // Real Tab presses stop at the selected option of each group.
    {
        QStringList seen;
        for (std::size_t i = 0; i < kSettingCount + 2; ++i) {
            QWidget* before = QApplication::focusWidget();
            Keys({QStringLiteral("Tab")});
            WaitFor([&] { return QApplication::focusWidget() != before; });
            seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        QStringList selected{QStringLiteral("cmdClose")};
        for (std::size_t g = 0; g < kSettingCount; ++g)
            for (QRadioButton* r : config->Frame(g).findChildren<QRadioButton*>())
                if (r->isChecked()) selected << r->objectName();
        selected << QStringLiteral("cmdUpdate");
        Check(seen == selected, "Tab stops at the selected options: " + seen.join(QLatin1Char(' ')).toStdString());
    }

    // Minimised (by a window manager that ignores the no-minimise hint),
    // 条件設定 again brings it back to the front.
    AskForNothing(Wid(cw));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(Wid(cw))});
    const bool minimised = WaitFor([&] { return Contains(x.States(Wid(cw)), "_NET_WM_STATE_HIDDEN"); });
    Check(minimised, "frmConfig minimised by the window manager");
    platform.ShowForm(FormId::frmConfig, 0);
    Check(WaitFor([&] { return !Contains(x.States(Wid(cw)), "_NET_WM_STATE_HIDDEN") && x.ActiveWindow() == Wid(cw); }),
          "showing it again restores the minimised frmConfig and makes it active");
    Check(WaitFor([&] { return QApplication::focusWidget() != nullptr; }), "frmConfig has the focus back");
    config->cmdUpdate().setFocus();

    // Alt+V into the sound frame, Left to "する", Enter updates.
    Keys({QStringLiteral("alt+v")});
    Check(WaitFor([&] {
              return QApplication::focusWidget() &&
                     QApplication::focusWidget()->objectName() == QStringLiteral("optTalkOff");
          }),
          "Alt+V reaches the sound frame");
    Keys({QStringLiteral("Left")});
    Check(WaitFor([&] { return config->Option(3, 0).isChecked(); }), "the arrow key selects する");
    Keys({QStringLiteral("Return")});
    Check(WaitFor([&] { return !platform.IsFormLoaded(FormId::frmConfig); }), "Enter updates and closes frmConfig");
    Check(engine.state.Talk == kTrue, "Talk is on");
    Check(platform.GetSetting(platform.App().exeName, "BATTERY", "Talk", "") == "True", "Talk=True is stored");

    // The close box where the window manager draws one anyway (openbox)
    // acts as 戻る; elsewhere a close from outside is refused.
    platform.ShowForm(FormId::frmConfig, 0);
    config = dynamic_cast<FrmConfig*>(platform.Form(FormId::frmConfig));
    Check(config != nullptr && Framed(x, config->Window()), "frmConfig opens again");
    if (!config) return 1;
    config->Option(3, 1).click();  // しない, not to be stored
    if (wm == "Openbox") {
        const std::vector<X11Probe::FrameButton> buttons = x.TitleButtons(Wid(config->Window()));
        Check(!buttons.empty(), "openbox drew frmConfig's close box");
        if (!buttons.empty()) Click(buttons.back().rect);
        Check(WaitFor([&] { return !platform.IsFormLoaded(FormId::frmConfig); }),
              "a click on openbox's close box closes frmConfig as 戻る does");
    } else {
        x.RequestClose(Wid(config->Window()));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 700)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Check(platform.IsFormLoaded(FormId::frmConfig), "without a close box a close from outside is refused");
        config->cmdClose().click();
        Check(WaitFor([&] { return !platform.IsFormLoaded(FormId::frmConfig); }), "戻る closes frmConfig");
    }
    Check(engine.state.Talk == kTrue &&
              platform.GetSetting(platform.App().exeName, "BATTERY", "Talk", "") == "True",
          "nothing was stored: Talk is still on");

    // ---- a message box, for real
    {
        const std::unique_ptr<QMessageBox> box =
            MakeMessageBox(QStringLiteral("ログを開始しました"), 64, QStringLiteral("Kelvo"), {});
        box->open();
        const unsigned long bw = Wid(*box);
        Check(WaitFor([&] { return x.Mapped(bw) && x.Outer(bw).height > box->height(); }),
              "the message box framed");
        const std::vector<std::string> actions = x.AllowedActions(bw);
        Check(Contains(actions, "_NET_WM_ACTION_CLOSE") && !Contains(actions, "_NET_WM_ACTION_RESIZE") &&
                  !Contains(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ") && !Contains(actions, "_NET_WM_ACTION_MINIMIZE"),
              "the message box can be closed, not resized, maximised or minimised");
        CheckBoxes(x, bw, true, wm, "the message box");
        Check(RefusesToMinimise(x, bw), "the message box cannot be minimised by a request");
        Shot(out + QStringLiteral("/message-box.png"), Around({x.Outer(bw)}, 24));
        // Minimised all the same, by a window manager that disregards the
        // frame it was asked for: bringing it back restores it and makes
        // it the active window.
        AskForNothing(bw);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(bw)});
        Check(WaitFor([&] { return Contains(x.States(bw), "_NET_WM_STATE_HIDDEN"); }),
              "the message box minimised by the window manager");
        Check(RaiseOpenMessageBox(), "there is a message box to bring back");
        Check(WaitFor([&] { return !Contains(x.States(bw), "_NET_WM_STATE_HIDDEN") && x.Mapped(bw) &&
                                   x.ActiveWindow() == bw; }),
              "bringing it back restores the message box and makes it active");
        Keys({QStringLiteral("Return")});
        Check(WaitFor([&] { return !box->isVisible(); }), "Enter closes the message box");
        Check(!RaiseOpenMessageBox(), "no message box is up any more");
    }

    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
