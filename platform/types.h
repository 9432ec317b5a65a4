// The plain records and numbers that cross the platform layer. They keep the
// widths and values the rest of the program was written against, so the
// engine reads the same on every desktop.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvo {

// The clock (Platform::Timer) restarts at 0 after this many seconds.
constexpr std::int32_t kSecondsPerDay = 86400;

// Booleans are 16-bit: -1 true, 0 false.
using Bool16 = std::int16_t;
constexpr Bool16 kTrue = -1;
constexpr Bool16 kFalse = 0;

using HWND = std::uint32_t;   // 0 means "no window"
using HICON = std::uint32_t;  // a picture handle; see platform/pictures.h

// Only ACLineStatus and BatteryLifePercent are read by the program.
struct SYSTEM_POWER_STATUS {
    std::uint8_t ACLineStatus = 0;  // 0 battery, 1 AC, 255 unknown
    std::uint8_t BatteryFlag = 0;
    std::uint8_t BatteryLifePercent = 0;  // 0..100, 255 unknown
    std::uint8_t Reserved1 = 0;
    std::uint32_t BatteryLifeTime = 0;
    std::uint32_t BatteryFullLifeTime = 0;
};

constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_MODIFY = 1;
constexpr std::uint32_t NIM_DELETE = 2;

constexpr std::uint32_t NIF_MESSAGE = 1;
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;

constexpr int kTipFieldBytes = 64;

// The 88-byte notification-area record. szTip holds the tip in the ANSI
// code page: the text, a NUL, then spaces to the end of the field.
struct NOTIFYICONDATA {
    std::uint32_t cbSize = 0;
    HWND hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    HICON hIcon = 0;
    char szTip[kTipFieldBytes] = {};
};
static_assert(sizeof(NOTIFYICONDATA) == 88, "the record is 88 bytes");

// The tip text of a record, up to its NUL, still in the ANSI code page.
std::string_view TipBytes(const NOTIFYICONDATA& record);

constexpr std::uint32_t WM_MOUSEMOVE = 512;
constexpr std::uint32_t WM_LBUTTONDOWN = 513;

constexpr std::uint32_t HELP_QUIT = 2;
constexpr std::uint32_t HELP_CONTENTS = 3;

// Message-box styles in use, and the button numbers they return.
constexpr int kStyleStop = 16;         // OK, stop icon
constexpr int kStyleOkCancelAsk = 33;  // OK and Cancel, question icon
constexpr int kStyleExclamation = 48;  // OK, exclamation icon
constexpr int kStyleInformation = 64;  // OK, information icon
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Every form of the program. Each exists at most once.
enum class FormId { frmKelvo, frm30min, frm15min, frm05min, frmStart, frmConfig };

// A form's name; empty past the last form. A form left out of the switch
// stops the build, so the count below cannot miss one.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr const char* FormName(FormId form) {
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
#pragma GCC diagnostic pop

// How many forms there are: the enumerators are numbered from 0 up.
constexpr int kFormCount = [] {
    int n = 0;
    while (FormName(static_cast<FormId>(n))[0] != '\0')
        ++n;
    return n;
}();

// Why a form is unloaded, as its query-unload event hears it.
constexpr int kUnloadReasonFormControlMenu = 0;  // closed from its own window
constexpr int kUnloadReasonFormCode = 1;         // unloaded by the program
constexpr int kUnloadReasonSystemShutdown = 2;   // the desktop session is closing down
constexpr int kUnloadReasonTaskManager = 3;      // closed from outside (a signal, a task manager)

}  // namespace kelvo
