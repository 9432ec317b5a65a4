#include "platform/desktop/icon_art.h"

#include <cstdio>
#include <string>

#include "res/picture_data.h"

namespace kelvo {

IconArt::IconArt() {
    for (HICON h = kPictureQuestion; h <= static_cast<HICON>(kPictureCount); ++h) {
        std::string error;
        if (!DecodeIco(PictureIcoBytes(h), pictures_[h], error))
            std::fprintf(stderr, "kelvo: picture %.*s cannot be read: %s\n", static_cast<int>(PictureName(h).size()),
                         PictureName(h).data(), error.c_str());
    }
}

const IconPixels* IconArt::Of(HICON handle) const {
    if (handle < 1 || handle > static_cast<HICON>(kPictureCount)) return nullptr;
    return pictures_[handle].argb.empty() ? nullptr : &pictures_[handle];
}

}  // namespace kelvo
