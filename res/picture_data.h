// The tray pictures built into the program: the bytes of each committed
// res/<name>.ico file, found by picture handle or by name.
#pragma once

#include <span>
#include <string_view>

#include "platform/types.h"

namespace kelvo {

// The .ico file of PictureName(handle); empty for a handle that names nothing.
std::span<const unsigned char> PictureIcoBytes(HICON handle);

// By file name without ".ico", e.g. "img80_5"; empty for an unknown name.
std::span<const unsigned char> PictureIcoBytesNamed(std::string_view name);

}  // namespace kelvo
