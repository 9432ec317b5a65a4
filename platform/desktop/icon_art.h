// The tray pictures as pixels, decoded once from the icons built into the
// program; no toolkit.
#pragma once

#include <array>

#include "platform/linux/ico_decode.h"
#include "platform/pictures.h"
#include "platform/types.h"

namespace kelvo {

class IconArt {
public:
    // A picture that cannot be read is said on stderr once and draws as
    // nothing.
    IconArt();
    // nullptr for a handle that names no picture.
    const IconPixels* Of(HICON handle) const;

private:
    std::array<IconPixels, kPictureCount + 1> pictures_;
};

}  // namespace kelvo
