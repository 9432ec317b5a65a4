// The floor for bench/ui-latency: a bare Qt Widgets program that pops up a
// menu of mnuKelvo's items as soon as it starts, and waits to be killed.
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "tray/main_form_logic.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMenu menu;
    for (const kelvo::MenuEntry& e : kelvo::kMenuEntries)
        menu.addAction(QString::fromUtf8(e.caption));
    QTimer::singleShot(0, [&] { menu.popup(QPoint(100, 100)); });
    return QApplication::exec();
}
