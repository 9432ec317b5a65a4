// The least a Qt Widgets tray program can cost: an application, two tray
// icons with a 16 x 16 picture and a one-second timer that does nothing.
// bench/footprint runs it beside kelvo to show how much of kelvo's
// footprint is Qt's own.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    const QIcon icon(picture);
    QSystemTrayIcon first(icon);
    QSystemTrayIcon second(icon);
    first.show();
    second.show();
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start();
    return app.exec();
}
