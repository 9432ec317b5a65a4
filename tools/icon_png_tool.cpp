// Build tool: writes the application icon as PNG files for the desktop's
// icon theme (<dir>/<size>x<size>/apps/kelvo.png), scaled crisply from the
// 16 x 16 art. Usage: kelvo-icon-png <dir>
#include <QDir>
#include <QImage>

#include <cstdio>

#include "platform/desktop/tray_pictures.h"
#include "platform/pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const kelvo::TrayPictures pictures;
    const QImage& art = pictures.Image(kelvo::kPictureApplication);
    if (art.isNull()) {
        std::fprintf(stderr, "%s: the application icon cannot be read\n", argv[0]);
        return 1;
    }
    for (int size : {16, 32, 48, 64, 128}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        const QString file = dir + QStringLiteral("/kelvo.png");
        if (!QDir().mkpath(dir) || !kelvo::ScaleCrisp(art, QSize(size, size)).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
