#include "platform/qt/screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace kelvo {

ScreenMetrics PrimaryScreenMetrics() {
    constexpr double kTwipsPerInch = 1440.0;
    ScreenMetrics m;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return m;
    const double dpiX = screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    m.twipsPerPixelX = kTwipsPerInch / dpiX;
    m.twipsPerPixelY = kTwipsPerInch / dpiY;
    const QRect g = screen->geometry();
    m.widthTwips = g.width() * m.twipsPerPixelX;
    m.heightTwips = g.height() * m.twipsPerPixelY;
    return m;
}

}  // namespace kelvo
