// kelvo-ui: the windows of the resident program `kelvo`, which starts it
// with its end of a socket pair and ends it when nothing has been open for
// a while. Not meant to be run by hand.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/qt/ui_server.h"

int main(int argc, char** argv) {
    int fd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--socket=")) {
            char* end = nullptr;
            const long n = std::strtol(argv[i] + 9, &end, 10);
            if (end != argv[i] + 9 && *end == '\0' && n >= 0 && n < 1 << 20) fd = static_cast<int>(n);
        }
    }
    if (fd < 0) {
        std::fprintf(stderr, "kelvo-ui: holds the windows of kelvo, which starts it; run kelvo instead\n");
        return 2;
    }
    QApplication app(argc, argv);
    // Windows come and go; the process ends when the resident says so.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    QApplication::setDesktopFileName(QStringLiteral("kelvo"));
    kelvo::UiServer server(fd);
    return QApplication::exec();
}
