// kelvo: the battery monitor in the notification area. Its command line
// has --help and --version only, and it reads no environment variable of
// its own.
#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/monitor.h"
#include "platform/codepage.h"
#include "platform/desktop/command_line.h"
#include "platform/desktop/desktop_forms.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/termination.h"
#include "platform/linux/single_instance.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (const int status = kelvo::ReadCommandLine(argc, argv); status >= 0) return status;
    // Qt's own options are not ours to offer: it sees the program name only.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationName(QStringLiteral("kelvo"));
    app.setDesktopFileName(QStringLiteral("kelvo"));

    // One kelvo per user and display.
    const QString qpa = QGuiApplication::platformName();
    const char* display = qpa == QLatin1String("xcb")                ? std::getenv("DISPLAY")
                          : qpa.startsWith(QLatin1String("wayland")) ? std::getenv("WAYLAND_DISPLAY")
                                                                     : nullptr;
    const std::string shownOn = display ? display : qpa.toStdString();
    kelvo::SingleInstance instance(shownOn);
    if (!instance.First()) {
        std::fprintf(stderr, "kelvo: already running on display %s (%s); not starting a second one\n", shownOn.c_str(),
                     instance.Holder().c_str());
        return 0;
    }

    kelvo::DesktopPlatform platform(kelvo::LocaleCodePage());
    kelvo::Engine engine(platform);
    kelvo::RegisterDesktopForms(platform, engine);
    app.setWindowIcon(platform.ApplicationIcon());
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [&platform](QSessionManager&) { platform.SessionEnding(); });

    // Closed from outside (kill, a task manager): the main form unloads as
    // on Quit, so the icons go with it. A sound playing then is cut short,
    // so that the event loop gets there at once.
    kelvo::TerminationSignals closing(
        [](int fd, std::function<void()> ready) {
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
            QObject::connect(notifier, &QSocketNotifier::activated, [ready = std::move(ready)] { ready(); });
        },
        [&platform] {
            platform.UnloadFormFor(kelvo::FormId::frmKelvo, kelvo::kUnloadReasonTaskManager);
            platform.EndProgram();
        },
        [&platform] { platform.AbandonSounds(); });

    platform.LoadForm(kelvo::FormId::frmKelvo);
    return app.exec();
}
