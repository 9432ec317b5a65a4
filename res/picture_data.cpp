/*
 * Finds a handle's icon bytes through its picture name; an unnamed handle gives none.
 */
#include "res/picture_data.h"

#include "platform/pictures.h"

namespace kelvo {

std::span<const unsigned char> PictureIcoBytes(HICON handle) {
    const std::string_view name = PictureName(handle);
    if (name.empty()) return {};
    return PictureIcoBytesNamed(name);
}

}  // namespace kelvo
