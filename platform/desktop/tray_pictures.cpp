/*
 * Decodes the built-in tray pictures once and serves each as an image and as an icon that enlarges
 * it only by whole numbers. TrayPictures fills two arrays indexed by picture handle, and each icon
 * holds a PixelArtEngine with the same image. Qt asks that engine to paint or for a pixmap;
 * painting works in device pixels, while pixmaps come from ScaleCrisp. WholeScale picks the factor
 * for both.
 */
#include "platform/desktop/tray_pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/linux/ico_decode.h"
#include "res/picture_data.h"

namespace kelvo {

namespace {

// The smaller of the two ratios, so that both sides fit: 16 x 16 art in a 40 x 50 room gives
// min(2, 3) = 2. A room smaller than the art divides to 0 and is raised to 1, so the art can then
// be larger than the room.
int WholeScale(QSize art, QSize room) {
    if (art.isEmpty()) return 1;
    const int scale = std::min(room.width() / art.width(), room.height() / art.height());
    return scale < 1 ? 1 : scale;
}

// Pixel art: every size is a whole multiple of the picture, never smoothed.
class PixelArtEngine final : public QIconEngine {
public:
    explicit PixelArtEngine(QImage art) : art_(std::move(art)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (art_.isNull() || rect.isEmpty()) return;
        // Whole multiples of the art in device pixels: with a scale factor
        // of 2 a 22-pixel slot is 11 logical pixels and shows the art 1:1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize room(static_cast<int>(rect.width() * ratio), static_cast<int>(rect.height() * ratio));
        const int scale = WholeScale(art_.size(), room);
        const QSize drawn = art_.size() * scale;
        // Centred in device pixels, then divided back: 11 logical pixels at ratio 2 are 22, the
        // art takes 16, and the margin of 3 becomes 1.5 logical. Rounding down before dividing
        // keeps the margin a whole number of device pixels.
        const QPointF origin(rect.x() + std::floor((room.width() - drawn.width()) / 2.0) / ratio,
                             rect.y() + std::floor((room.height() - drawn.height()) / 2.0) / ratio);
        const QRectF target(origin, QSizeF(drawn.width() / ratio, drawn.height() / ratio));
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(target, art_.scaled(drawn, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(ScaleCrisp(art_, size));
    }

    // Unlike pixmap, which fills the whole canvas, this gives the extent of the art: 16 for a
    // request of 22, 32 for one of 40.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (art_.isNull()) return {};
        if (size.width() < art_.width() || size.height() < art_.height()) return size;
        return art_.size() * WholeScale(art_.size(), size);
    }

    // Hosts that take a list of sizes (StatusNotifierItem) get these.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QIconEngine* clone() const override { return new PixelArtEngine(art_); }
    QString key() const override { return QStringLiteral("kelvo-pixel-art"); }
    bool isNull() override { return art_.isNull(); }

private:
    QImage art_;
};

QImage ToImage(const IconPixels& px) {
    QImage image(px.width, px.height, QImage::Format_ARGB32);
    for (int y = 0; y < px.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < px.width; ++x)
            line[x] = px.argb[static_cast<std::size_t>(y * px.width + x)];
    }
    return image;
}

}  // namespace

QImage ScaleCrisp(const QImage& art, QSize size) {
    if (art.isNull() || size.isEmpty()) return {};
    // Too small on either side: shrunk with its proportions kept, so the result can be smaller
    // than asked; 16 x 16 art for 8 x 12 comes out 8 x 8.
    if (size.width() < art.width() || size.height() < art.height())
        return art.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
    const int scale = WholeScale(art.size(), size);
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QImage big = art.scaled(art.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage((size.width() - big.width()) / 2, (size.height() - big.height()) / 2, big);
    return out;
}

TrayPictures::TrayPictures() {
    for (HICON h = kPictureQuestion; h <= static_cast<HICON>(kPictureCount); ++h) {
        IconPixels px;
        std::string error;
        if (DecodeIco(PictureIcoBytes(h), px, error)) {
            images_[h] = ToImage(px);
        } else {
            std::fprintf(stderr, "kelvo: picture %.*s cannot be read: %s\n", static_cast<int>(PictureName(h).size()),
                         PictureName(h).data(), error.c_str());
        }
        // QIcon owns the engine. A picture that failed to decode leaves a null image here, with
        // which the engine reports itself null and paints nothing.
        icons_[h] = QIcon(new PixelArtEngine(images_[h]));
    }
}

const QIcon& TrayPictures::Icon(HICON handle) const {
    static const QIcon none;
    return handle >= 1 && handle <= static_cast<HICON>(kPictureCount) ? icons_[handle] : none;
}

const QImage& TrayPictures::Image(HICON handle) const {
    static const QImage none;
    return handle >= 1 && handle <= static_cast<HICON>(kPictureCount) ? images_[handle] : none;
}

}  // namespace kelvo
