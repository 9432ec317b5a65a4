// The program's texts are UTF-8 bytes; Qt takes them only through this, so
// no text is read in another encoding by accident.
#pragma once

#include <QString>

#include <string_view>

namespace kelvo {

inline QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kelvo
