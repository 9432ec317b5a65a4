// The tray pictures as Windows icons, made from the .ico files built into
// the program, once each, at the size of the notification area.
#pragma once

#include "platform/pictures.h"

#include <windows.h>

#include <array>

namespace kelvo::win32 {

class IconCache {
public:
    IconCache();
    ~IconCache();
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // The icon of a picture handle; nullptr for a handle that names nothing.
    ::HICON Icon(kelvo::HICON picture) const;

private:
    mutable std::array<::HICON, kPictureCount + 1> icons_{};
    int width_;
    int height_;
};

// The icon image of an .ico file closest to `width` (its offset and size in
// the file); false when the file is not an icon file.
bool FindIcoImage(const unsigned char* file, std::size_t size, int width, std::size_t& offset, std::size_t& length);

}  // namespace kelvo::win32
