// Two monitors side by side (Qt's offscreen platform with two screens), the
// tray icons on the right-hand one: every window opens on that monitor,
// centred on it, and the alert windows meet at its centre.
//   KELVO_SHOTS=DIR: also saves DIR/two-monitors.png, both monitors side by side.
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "form_host.h"
#include "log/log_commands.h"
#include "platform/qt/alert_window.h"
#include "platform/qt/frm_config.h"
#include "platform/qt/frm_start.h"
#include "platform/qt/screen_metrics.h"
#include "warn/warnings.h"

using namespace kelvo;
using namespace kelvo::test;

class TwoMonitorsTest : public QObject {
    Q_OBJECT

private slots:
    void windowsOpenOnTheMonitorOfTheIcons() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        const QRect left = screens[0]->geometry(), right = screens[1]->geometry();
        QCOMPARE(right.left(), left.right() + 1);
        // The icons at the right-hand monitor's lower right, as a tray there
        // reports them (or the pointer at the press).
        SetFormAnchor({right.right() - 20, right.bottom() - 10});
        const QPoint centre(right.x() + right.width() / 2, right.y() + right.height() / 2);

        DialogProgram p;
        p.host.realScreen = true;
        InitMonitor(p.engine);
        p.host.ShowForm(FormId::frmConfig, 0);
        QWidget& config = p.host.FormAs<FrmConfig>(FormId::frmConfig)->Window();
        LogStartCommand(p.engine);
        QWidget& start = p.host.FormAs<FrmStart>(FormId::frmStart)->Window();
        for (QWidget* w : {&config, &start}) {
            const QRect g = w->frameGeometry();
            QVERIFY2(right.contains(g), qPrintable(w->objectName()));
            QVERIFY2(
                std::abs(g.x() + g.width() / 2 - centre.x()) <= 1 && std::abs(g.y() + g.height() / 2 - centre.y()) <= 1,
                qPrintable(w->objectName()));
        }
        const QString shots = qEnvironmentVariable("KELVO_SHOTS");
        if (!shots.isEmpty()) Save(shots + QStringLiteral("/two-monitors-dialogs.png"));
        p.host.UnloadForm(FormId::frmConfig);
        p.host.UnloadForm(FormId::frmStart);

        p.engine.state.Window = kTrue;
        std::vector<QRect> outer;
        for (auto [remaining, form] :
             {std::pair{1800, FormId::frm30min}, {900, FormId::frm15min}, {300, FormId::frm05min}}) {
            p.engine.state.Remaining = remaining;
            CheckWarnings(p.engine);
            AlertWindow* a = p.host.FormAs<AlertWindow>(form);
            QVERIFY(a);
            outer.push_back(a->Window().frameGeometry());
        }
        // Corners at the centre: the lower right of 30, the lower left of
        // 15, the upper right of 5 (a rectangle's right edge is x + width).
        QCOMPARE(QPoint(outer[0].x() + outer[0].width(), outer[0].y() + outer[0].height()), centre);
        QCOMPARE(QPoint(outer[1].x(), outer[1].y() + outer[1].height()), centre);
        QCOMPARE(QPoint(outer[2].x() + outer[2].width(), outer[2].y()), centre);
        if (!shots.isEmpty()) Save(shots + QStringLiteral("/two-monitors.png"));
    }

private:
    // Both monitors side by side with the program's windows where they are
    // (the offscreen platform draws no frames: each window's caption is
    // written on a strip above it, inside its place).
    static void Save(const QString& path) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        const QRect all = screens[0]->geometry().united(screens[1]->geometry());
        QPixmap picture(all.size());
        picture.fill(QColor(0x3a, 0x6e, 0xa5));
        QPainter painter(&picture);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            const QRect g = w->geometry();
            painter.drawPixmap(g.topLeft(), w->grab());
            painter.setPen(QPen(Qt::black, 1));
            painter.drawRect(g.adjusted(0, 0, -1, -1));
        }
        painter.setPen(Qt::white);
        for (QScreen* s : screens)
            painter.drawText(s->geometry().adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop,
                             s->name() + (s->geometry().x() > 0 ? QStringLiteral(": the tray icons") : QString()));
        painter.setPen(QPen(Qt::black, 3));
        painter.drawLine(screens[1]->geometry().topLeft(), screens[1]->geometry().bottomLeft());
        painter.end();
        QVERIFY(picture.save(path));
    }
};

QTEST_MAIN(TwoMonitorsTest)
#include "two_monitors_test.moc"
