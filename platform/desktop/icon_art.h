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
    IconArt() = default;
    // nullptr for a handle that names no picture. Decoded at its first
    // use (a start draws two of the hundred, a day some sixty); the
    // pixels then stay where they are for as long as the IconArt. From
    // one thread.
    const IconPixels* Of(HICON handle) const;

private:
    mutable std::array<IconPixels, kPictureCount + 1> pictures_;
    mutable std::array<bool, kPictureCount + 1> decoded_{};
};

}  // namespace kelvo
