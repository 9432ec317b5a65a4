/*
 * Checks the log state behind the tray commands and the dialog's Start button, and leaves the file
 * work to StartLog, WriteLog and StopLog.
 */
#include "log/log_commands.h"

#include "core/monitor.h"
#include "log/log_file.h"

namespace kelvo {

void LogStartCommand(Engine& engine) {
    Platform& p = engine.platform;
    if (engine.state.LogActive != 0) {
        p.MsgBox(kLogAlreadyStarted, kStyleExclamation, kLogMessageTitle);
        return;
    }
    p.ShowForm(FormId::frmStart, 0);
}

void LogEndCommand(Engine& engine) {
    if (engine.state.LogActive == 0) return;
    if (engine.platform.MsgBox(kLogStopQuestion, kStyleOkCancelAsk, kLogMessageTitle) == IDOK) StopLog(engine);
}

bool StartFromDialog(Engine& engine, std::string_view file, std::string_view memo) {
    MonitorState& s = engine.state;
    Platform& p = engine.platform;
    // Stored first because StartLog reads both from the state; they stay there even when it fails.
    s.LogFile = file;
    s.LogMemo = memo;
    if (StartLog(engine) != 0) {
        // Left open with what was typed, to be corrected or cancelled.
        p.MsgBox(kLogCannotOpen, kStyleStop, kLogMessageTitle);
        return false;
    }
    // Must follow StartLog, as WriteLog does nothing until LogActive is set.
    WriteLog(engine);
    p.MsgBox(kLogStarted, kStyleInformation, kLogMessageTitle);
    p.UnloadForm(FormId::frmStart);
    return true;
}

}  // namespace kelvo
