// kelvo: the battery monitor in the notification area. It takes no command
// line and reads no environment variable of its own.
#include <QApplication>
#include <QSessionManager>

#include <clocale>

#include "core/monitor.h"
#include "platform/codepage.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/termination.h"
#include "tray/desktop_forms.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Qt's own options are not ours to offer: it sees the program name only.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationName(QStringLiteral("kelvo"));
    app.setDesktopFileName(QStringLiteral("kelvo"));

    kelvo::DesktopPlatform platform(kelvo::LocaleCodePage());
    kelvo::Engine engine(platform);
    kelvo::RegisterDesktopForms(platform, engine);
    app.setWindowIcon(platform.ApplicationIcon());
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [&platform](QSessionManager&) { platform.SessionEnding(); });

    // Closed from outside (kill, a task manager): the main form unloads as
    // on Quit, so the icons go with it.
    kelvo::TerminationSignals closing([&platform] {
        platform.UnloadFormFor(kelvo::FormId::frmKelvo, kelvo::kUnloadReasonTaskManager);
        platform.EndProgram();
    });

    platform.LoadForm(kelvo::FormId::frmKelvo);
    return app.exec();
}
