// The log items of the tray menu and the Start button of the start dialog.
// They work through the platform's message boxes and forms only, so the
// dialog itself is a thin window over them.
#pragma once

#include <array>
#include <string_view>

#include "platform/form_geometry.h"

namespace kelvo {

struct Engine;

inline constexpr const char* kLogMessageTitle = "Kelvo";
inline constexpr const char* kLogAlreadyStarted = "ログは開始されています";  // style 48
inline constexpr const char* kLogStopQuestion = "ログを終了します";          // style 33
inline constexpr const char* kLogStarted = "ログを開始しました";             // style 64
inline constexpr const char* kLogCannotOpen = "ログファイルが開けません";    // style 16

// The start dialog frmStart: caption, client size and controls, places in
// twips, in tab order (the labels take no focus).
struct StartControl {
    const char* name;
    const char* caption;  // the design-time text of a box
    TwipsRect place;
};
inline constexpr const char* kStartCaption = "Kelvo・ﾛｸﾞ";
inline constexpr double kStartClientWidth = 3615;
inline constexpr double kStartClientHeight = 855;
inline constexpr StartControl kStartLblFile{"lblFile", "ﾛｸﾞﾌｧｲﾙ", {120, 120, 855, 255}};
inline constexpr StartControl kStartTxtFile{"txtFile", "KELVO.LOG", {1080, 120, 1575, 270}};
inline constexpr StartControl kStartLblMemo{"lblMemo", "計測ﾒﾓ", {120, 480, 855, 255}};
inline constexpr StartControl kStartTxtMemo{"txtMemo", "ログの１行目に出力", {1080, 480, 1575, 270}};
inline constexpr StartControl kStartCmdCancel{"cmdCancel", "Cancel", {2760, 120, 735, 255}};  // Esc
inline constexpr StartControl kStartCmdStart{"cmdStart", "Start", {2760, 480, 735, 255}};     // Enter
inline constexpr std::array kStartControls{kStartLblFile, kStartTxtFile,   kStartLblMemo,
                                           kStartTxtMemo, kStartCmdCancel, kStartCmdStart};

// "ログ開始": a message when logging is on already, else the start dialog
// (modeless; an open one comes to the front as it is).
void LogStartCommand(Engine& engine);

// "ログ中止": when logging, ask; OK stops it. Nothing at all when not logging.
void LogEndCommand(Engine& engine);

// The dialog's Start: take the typed name and memo, start the log and write
// its first data line. On success the dialog is unloaded after the message;
// on failure it stays open. Returns whether logging started.
bool StartFromDialog(Engine& engine, std::string_view file, std::string_view memo);

}  // namespace kelvo
