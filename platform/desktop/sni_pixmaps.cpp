/*
 * Enlarges a picture by whole factors only and centres it on square pixmaps, one for each distinct
 * positive size asked for. SniWholeMultiples works out sizes that the art's longer side fills
 * exactly.
 */
#include "platform/desktop/sni_pixmaps.h"

#include <algorithm>

namespace kelvo {

std::vector<SniPixmap> SniPixmapsOf(const SniPicture& art, std::span<const int> sizes) {
    std::vector<SniPixmap> maps;
    // Guards the indexing below: argb must hold exactly width * height pixels.
    if (art.width <= 0 || art.height <= 0 || art.argb.size() != static_cast<std::size_t>(art.width) * art.height)
        return maps;
    std::vector<int> sorted(sizes.begin(), sizes.end());
    std::sort(sorted.begin(), sorted.end());
    // unique drops only neighbouring duplicates, hence the sort first.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int size : sorted) {
        if (size <= 0) continue;
        // 16 x 16 art at size 22 gets scale 1 and a margin of 3; at size 8 the scale stays 1 and
        // left is -4, so the middle 8 columns show.
        const int scale = std::max(1, std::min(size / art.width, size / art.height));
        const int left = (size - art.width * scale) / 2;
        const int top = (size - art.height * scale) / 2;
        SniPixmap p;
        p.width = size;
        p.height = size;
        // Zero-filled, so pixels skipped below stay transparent.
        p.argb.assign(static_cast<std::size_t>(size) * size * 4, 0);
        for (int y = 0; y < size; ++y) {
            const int ay = y - top;
            if (ay < 0 || ay >= art.height * scale) continue;
            for (int x = 0; x < size; ++x) {
                const int ax = x - left;
                if (ax < 0 || ax >= art.width * scale) continue;
                const std::uint32_t c =
                    art.argb[static_cast<std::size_t>(ay / scale) * art.width + static_cast<std::size_t>(ax / scale)];
                std::uint8_t* out = &p.argb[(static_cast<std::size_t>(y) * size + x) * 4];
                // Shifts put the highest byte first whatever the machine's byte order.
                out[0] = static_cast<std::uint8_t>(c >> 24);
                out[1] = static_cast<std::uint8_t>(c >> 16);
                out[2] = static_cast<std::uint8_t>(c >> 8);
                out[3] = static_cast<std::uint8_t>(c);
            }
        }
        maps.push_back(std::move(p));
    }
    return maps;
}

std::vector<int> SniWholeMultiples(const SniPicture& art, int largest) {
    std::vector<int> sizes;
    const int side = std::max(art.width, art.height);
    if (side <= 0) return sizes;
    // The art's own size is offered even above largest: side 16 gives 16, 32, 48 for 50, and 16
    // for 10.
    for (int scale = 1; scale == 1 || side * scale <= largest; ++scale)
        sizes.push_back(side * scale);
    return sizes;
}

}  // namespace kelvo
