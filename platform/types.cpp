#include "platform/types.h"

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

}  // namespace kelvo
