// The log items of the tray menu and the Start button of the start dialog.
// They work through the platform's message boxes and forms only, so the
// dialog itself is a thin window over them.
#pragma once

#include <string_view>

namespace kelvo {

struct Engine;

inline constexpr const char* kLogMessageTitle = "Kelvo";
inline constexpr const char* kLogAlreadyStarted = "ログは開始されています";  // style 48
inline constexpr const char* kLogStopQuestion = "ログを終了します";          // style 33
inline constexpr const char* kLogStarted = "ログを開始しました";             // style 64
inline constexpr const char* kLogCannotOpen = "ログファイルが開けません";     // style 16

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
