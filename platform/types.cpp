/*
 * Views the tip in place, so the record must outlive the result.
 */
#include "platform/types.h"

#include <cstring>

namespace kelvo {

std::string_view TipBytes(const NOTIFYICONDATA& record) {
    return std::string_view(record.szTip, strnlen(record.szTip, kTipFieldBytes));
}

}  // namespace kelvo
