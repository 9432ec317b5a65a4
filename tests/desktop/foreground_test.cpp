// The foreground services on a real X11 desktop (Xvfb with openbox, started
// by on_desktop.py): which window is active, handing the foreground to a
// form and back to another program's window, and raising windows.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop_platform.h"

using namespace kelvo;

namespace {

class PlainForm final : public DesktopForm {
public:
    PlainForm() {
        window_.setWindowTitle(QStringLiteral("kelvo foreground probe"));
        window_.resize(200, 100);
    }
    QWidget& Window() override { return window_; }

private:
    QWidget window_;
};

// A window of another program: its own connection to the X server.
class ForeignWindow {
public:
    ForeignWindow() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 50, 50, 300, 200, 0,
                                      BlackPixel(display_, screen), WhitePixel(display_, screen));
        XStoreName(display_, window_, "another program");
        XMapWindow(display_, window_);
        XFlush(display_);
    }
    ~ForeignWindow() {
        if (display_) XCloseDisplay(display_);
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    bool ok() const { return display_ != nullptr; }
    HWND id() const { return static_cast<HWND>(window_); }

    // The client windows from bottom to top, as the window manager says.
    std::vector<HWND> Stacking() const {
        std::vector<HWND> order;
        Atom stacking = XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), stacking, 0, 1024, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            auto* windows = reinterpret_cast<unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                order.push_back(static_cast<HWND>(windows[i]));
        }
        if (data) XFree(data);
        return order;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

}  // namespace

class ForegroundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X11 desktop; run through on_desktop.py");
    }

    void theForegroundGoesToAFormAndBackAgain() {
        // A folder of this run's own: the suite may run beside another.
        std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("kelvo-foreground-" + std::to_string(::getpid()));
        DesktopOptions options;
        options.powerSupplyRoot = (root / "none").string();
        options.settingsDirectory = (root / "config").string();
        DesktopPlatform platform(CodePage::Utf8, std::move(options));
        platform.RegisterForm(FormId::frm30min, [] { return std::make_unique<PlainForm>(); });

        ForeignWindow other;
        QVERIFY(other.ok());
        // The window manager gives a new window the focus.
        QVERIFY(QTest::qWaitFor([&] { return platform.GetForegroundWindow() == other.id(); }, 5000));

        platform.ShowForm(FormId::frm30min, 0);
        const HWND form = platform.FormHandle(FormId::frm30min);
        QVERIFY(form != 0);
        // Whatever the window manager did with the new form, start from the
        // other program's window in front.
        QTest::qWait(200);
        platform.SetForegroundWindow(other.id());
        QVERIFY(QTest::qWaitFor([&] { return platform.GetForegroundWindow() == other.id(); }, 5000));
        const HWND previous = platform.GetForegroundWindow();
        platform.SetForegroundWindow(form);
        QVERIFY(QTest::qWaitFor([&] { return platform.GetForegroundWindow() == form; }, 5000));

        // Given back to the other program's window.
        platform.SetForegroundWindow(previous);
        QVERIFY(QTest::qWaitFor([&] { return platform.GetForegroundWindow() == other.id(); }, 5000));

        // Raising: each in turn ends up on top of the stacking order.
        for (HWND top : {form, other.id(), form}) {
            platform.BringWindowToTop(top);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const std::vector<HWND> order = other.Stacking();
                    return !order.empty() && order.back() == top;
                },
                5000));
        }
        platform.UnloadForm(FormId::frm30min);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ForegroundTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "foreground_test.moc"
