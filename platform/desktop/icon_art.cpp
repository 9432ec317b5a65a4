/*
 * Turns a picture handle into pixels through a cache indexed by the handle itself, slot 0 staying
 * unused.
 */
#include "platform/desktop/icon_art.h"

#include <cstdio>
#include <string>

#include "res/picture_data.h"

namespace kelvo {

const IconPixels* IconArt::Of(HICON handle) const {
    if (handle < 1 || handle > static_cast<HICON>(kPictureCount)) return nullptr;
    if (!decoded_[handle]) {
        // Set before decoding, so a failed picture is neither retried nor reported again.
        decoded_[handle] = true;
        std::string error;
        if (!DecodeIco(PictureIcoBytes(handle), pictures_[handle], error)) {
            // Drops anything a failed decode left, so the check below returns nullptr.
            pictures_[handle] = IconPixels{};
            std::fprintf(stderr, "kelvo: picture %.*s cannot be read: %s\n",
                         static_cast<int>(PictureName(handle).size()), PictureName(handle).data(), error.c_str());
        }
    }
    return pictures_[handle].argb.empty() ? nullptr : &pictures_[handle];
}

}  // namespace kelvo
