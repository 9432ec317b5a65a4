/*
 * Measures the screen in twips, either the primary one or the one chosen by an anchor point. The
 * anchor is shared by the whole process and stays until the next SetFormAnchor, so forms measured
 * afterwards all follow it.
 */
#include "platform/qt/screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <optional>
#include <vector>

namespace kelvo {

ScreenMetrics PrimaryScreenMetrics() {
    constexpr double kTwipsPerInch = 1440.0;
    ScreenMetrics m;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return m;
    const double dpiX = screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dots per inch this gives 1440 / 96 = 15 twips per pixel, so a width of 1920 pixels
    // becomes 28800 twips.
    m.twipsPerPixelX = kTwipsPerInch / dpiX;
    m.twipsPerPixelY = kTwipsPerInch / dpiY;
    const QRect g = screen->geometry();
    m.widthTwips = g.width() * m.twipsPerPixelX;
    m.heightTwips = g.height() * m.twipsPerPixelY;
    return m;
}

namespace {

std::optional<PixelPoint> formAnchor;

}  // namespace

void SetFormAnchor(PixelPoint anchor) { formAnchor = anchor; }

ScreenMetrics FormScreenMetrics() {
    if (!formAnchor) return PrimaryScreenMetrics();
    constexpr double kTwipsPerInch = 1440.0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return PrimaryScreenMetrics();
    // Filled in the order of screens, so the index MonitorForAnchor returns fits both lists. The
    // empty case has already returned above.
    std::vector<PixelRect> monitors;
    for (const QScreen* s : screens) {
        const QRect g = s->geometry();
        monitors.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    const std::size_t chosen = MonitorForAnchor(monitors, *formAnchor);
    const QScreen* screen = screens[static_cast<qsizetype>(chosen)];
    const double dpiX = screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    return MonitorScreen(monitors[chosen], kTwipsPerInch / dpiX, kTwipsPerInch / dpiY);
}

}  // namespace kelvo
