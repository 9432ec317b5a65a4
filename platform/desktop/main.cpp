// kelvo: the battery monitor in the notification area. Its command line
// has --help and --version only, and it reads no environment variable of
// its own.
#include <getopt.h>

#include <QApplication>
#include <QSessionManager>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/monitor.h"
#include "platform/codepage.h"
#include "platform/desktop/desktop_forms.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/termination.h"
#include "platform/linux/single_instance.h"

namespace {

constexpr int kExitRefused = 2;

constexpr const char* kHelp =
    "usage: kelvo [OPTIONS]\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Shows the battery's charge and the time left in the notification area,\n"
    "warns at 30, 15 and 5 minutes left, and can log every change of level to a\n"
    "file. Its settings are kept in $XDG_CONFIG_HOME/kelvo.ini (~/.config/kelvo.ini).\n";

// Before any window: --help and --version work without a desktop. Returns
// the exit status, or -1 to go on and run.
int ReadCommandLine(int argc, char** argv) {
    const option options[] = {
        {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
    opterr = 0;
    bool help = false, version = false;
    for (int code; (code = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (code == 'h') {
            help = true;
        } else if (code == 'V') {
            version = true;
        } else {
            std::fprintf(stderr, "kelvo: unknown option %s\n%s", argv[optind - 1], kHelp);
            return kExitRefused;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "kelvo: it takes no arguments: %s\n%s", argv[optind], kHelp);
        return kExitRefused;
    }
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (version) {
        std::printf("kelvo %d.%d.%d\n%s\n", KELVO_VERSION_MAJOR, KELVO_VERSION_MINOR, KELVO_VERSION_REVISION,
                    KELVO_LEGAL_COPYRIGHT);
        return 0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (const int status = ReadCommandLine(argc, argv); status >= 0) return status;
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
        [&platform] {
            platform.UnloadFormFor(kelvo::FormId::frmKelvo, kelvo::kUnloadReasonTaskManager);
            platform.EndProgram();
        },
        [&platform] { platform.AbandonSounds(); });

    platform.LoadForm(kelvo::FormId::frmKelvo);
    return app.exec();
}
