// Draws each tray picture from the rules that describe it: seven-segment
// characters, the colon, the battery with its bands, the question marks.
#pragma once

#include "platform/types.h"
#include "res/picture.h"

namespace kelvo {

// Any handle of platform/pictures.h, kPictureQuestion .. kPictureApplication.
// Throws std::invalid_argument for a handle that names no picture.
Picture DrawPicture(HICON handle);

}  // namespace kelvo
