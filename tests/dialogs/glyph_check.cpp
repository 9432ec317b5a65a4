#include "glyph_check.h"

#include <QImage>
#include <QPainter>

namespace kelvo::test {

namespace {

QImage Draw(const QString& s, const QFont& base) {
    QFont font = base;
    font.setPixelSize(40);  // large enough that a box and a glyph never match
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 96, 96), Qt::AlignCenter, s);
    return image;
}

bool Blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
}

}  // namespace

QString MissingGlyphs(const QString& text, const QFont& font) {
    // A code point of the last private-use plane: no font draws it.
    const QImage missing = Draw(QString::fromUcs4(U"\U0010FFFD"), font);
    QString bad;
    for (const char32_t c : text.toUcs4()) {
        if (c == U' ') continue;
        const QString one = QString::fromUcs4(&c, 1);
        const QImage drawn = Draw(one, font);
        if (Blank(drawn) || drawn == missing) bad += one;
    }
    return bad;
}

}  // namespace kelvo::test
