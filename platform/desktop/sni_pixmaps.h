// The pixmaps a StatusNotifierItem offers for one picture. Hosts pick one
// and scale it to their slot, smoothing it; each pixmap here holds the art
// at a whole multiple of its size, centred on a transparent square, so a
// host whose slot is one of the squares' sizes shows the art without
// blending two of its pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/desktop/sni_tray.h"

namespace kelvo {

struct SniPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;  // network byte order, row by row
    friend bool operator==(const SniPixmap&, const SniPixmap&) = default;
};

// One square per size, smallest first, each holding the largest whole
// multiple of the art that fits (the art itself where none does, cut to
// the square). Nothing for an empty picture.
std::vector<SniPixmap> SniPixmapsOf(const SniPicture& art, std::span<const int> sizes);

// The sizes offered where the host's slot is not known: the whole
// multiples of the art up to `largest`, never fewer than the art's own.
std::vector<int> SniWholeMultiples(const SniPicture& art, int largest);

}  // namespace kelvo
