// The tray pictures as Qt icons (for the application icon's files and the
// Qt test platform): each 16 x 16 picture built into the program, drawn at
// whole multiples of its size without smoothing, so the art stays crisp at
// any size (a 22-pixel square shows it 1:1 and centred, a 32-pixel one
// doubled).
#pragma once

#include <QIcon>
#include <QImage>

#include <array>

#include "platform/pictures.h"
#include "platform/types.h"

namespace kelvo {

class TrayPictures {
public:
    // Decodes every picture; one that cannot be read is reported on stderr
    // once and shows as an empty icon.
    TrayPictures();

    // The icon of a picture handle; an empty icon for a handle that names
    // nothing.
    const QIcon& Icon(HICON handle) const;
    // The picture at its own size (ARGB32), null for an unknown handle.
    const QImage& Image(HICON handle) const;

private:
    std::array<QImage, kPictureCount + 1> images_;
    std::array<QIcon, kPictureCount + 1> icons_;
};

// The largest whole-number scale of `art` that fits in `size`, centred on a
// transparent image of exactly `size` (the art itself when it is larger).
QImage ScaleCrisp(const QImage& art, QSize size);

}  // namespace kelvo
