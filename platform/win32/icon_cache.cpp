/*
 * Picks the best-fitting image out of a built-in .ico file and keeps the icon made from it. Icon
 * looks in its slot array first and calls FindIcoImage on a miss. The cache owns the handles it
 * returns and destroys them with itself, so a caller must neither destroy them nor use them after
 * that.
 */
#include "platform/win32/icon_cache.h"

#include <cstdlib>

#include "res/picture_data.h"

namespace kelvo::win32 {

namespace {

unsigned ReadU16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::size_t ReadU32(const unsigned char* p) {
    return static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8) |
           (static_cast<std::size_t>(p[2]) << 16) | (static_cast<std::size_t>(p[3]) << 24);
}

}  // namespace

bool FindIcoImage(const unsigned char* file, std::size_t size, int width, std::size_t& offset, std::size_t& length) {
    if (size < 6 || ReadU16(file) != 0 || ReadU16(file + 2) != 1) return false;
    const unsigned count = ReadU16(file + 4);
    if (count == 0 || size < 6 + 16 * static_cast<std::size_t>(count)) return false;
    int best = -1;
    int bestDistance = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = file + 6 + 16 * i;
        const int w = entry[0] == 0 ? 256 : entry[0];
        const std::size_t bytes = ReadU32(entry + 8), at = ReadU32(entry + 12);
        // An entry reaching beyond the file is passed over; subtracting avoids a sum of two file
        // values that could wrap.
        if (at > size || bytes > size - at) continue;
        // The nearest size, a larger one before a smaller one at equal distance.
        const int distance = std::abs(w - width) * 2 + (w < width ? 1 : 0);
        // With width 20, an image of 24 scores 8 and one of 16 scores 9, so 24 wins; on equal
        // scores the earlier entry stays.
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
            offset = at;
            length = bytes;
        }
    }
    return best >= 0;
}

IconCache::IconCache() : width_(::GetSystemMetrics(SM_CXSMICON)), height_(::GetSystemMetrics(SM_CYSMICON)) {}

IconCache::~IconCache() {
    for (::HICON icon : icons_)
        if (icon != nullptr) ::DestroyIcon(icon);
}

::HICON IconCache::Icon(kelvo::HICON picture) const {
    // Handles start at 1, so slot 0 stays unused and the array has one slot more than there are
    // pictures.
    if (picture == 0 || picture > static_cast<kelvo::HICON>(kPictureCount)) return nullptr;
    ::HICON& icon = icons_[picture];
    if (icon != nullptr) return icon;
    const auto bytes = PictureIcoBytes(picture);
    std::size_t offset = 0, length = 0;
    // A failure leaves the slot null, and the next call tries again.
    if (!FindIcoImage(bytes.data(), bytes.size(), width_, offset, length)) return nullptr;
    icon = ::CreateIconFromResourceEx(const_cast<PBYTE>(bytes.data() + offset), static_cast<DWORD>(length), TRUE,
                                      0x00030000, width_, height_, LR_DEFAULTCOLOR);
    return icon;
}

}  // namespace kelvo::win32
