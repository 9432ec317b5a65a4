/*
 * Small read-only lookups on the platform records: a form's name and a tip's text.
 */
#include "platform/types.h"

#include <cstring>

namespace kelvo {

const char* FormName(FormId form) {
    switch (form) {
        case FormId::frmKelvo: return "frmKelvo";
        case FormId::frm30min: return "frm30min";
        case FormId::frm15min: return "frm15min";
        case FormId::frm05min: return "frm05min";
        case FormId::frmStart: return "frmStart";
        case FormId::frmConfig: return "frmConfig";
    }
    return "";
}

// The view points into the record, which must outlive it; a field without a NUL yields all 64
// bytes.
std::string_view TipBytes(const NOTIFYICONDATA& record) {
    return std::string_view(record.szTip, strnlen(record.szTip, kTipFieldBytes));
}

}  // namespace kelvo
