/*
 * Writes the log as CSV lines: StartLog replaces the file with a settings line and a headings
 * line, WriteLog appends one data line a call, and StopLog just clears LogActive. Each call that
 * writes opens and closes the file itself, so LogActive and BaseTime in the engine state are what
 * link them.
 */
#include "log/log_file.h"

#include <cmath>
#include <string>

#include "core/monitor.h"

namespace kelvo {

namespace {

// A quote inside the memo is doubled, so that the settings line still reads
// as four CSV fields; a memo without quotes is written exactly as typed.
std::string QuoteSafeMemo(const std::string& memo) {
    if (memo.find('"') == std::string::npos) return memo;
    std::string out;
    out.reserve(memo.size() + 4);
    for (char c : memo) {
        out += c;
        if (c == '"') out += '"';
    }
    return out;
}

}  // namespace

std::int16_t StartLog(Engine& engine) {
    MonitorState& s = engine.state;
    Platform& p = engine.platform;
    SequentialFiles& files = p.files;

    files.Kill(s.LogFile);
    // Clearing after Kill keeps a failed delete, such as of a file not there yet, out of the error
    // number that decides LogActive and the return value.
    p.errors.Clear();
    const int f = files.FreeFile();
    files.Open(f, s.LogFile, OpenMode::Output);
    const std::string memo = QuoteSafeMemo(s.LogMemo);
    files.WriteLine(
        f, {FileItem::Text(memo), FileItem::Number(s.Step), FileItem::Number(s.Count), FileItem::Number(s.Reserve)});
    files.WriteLine(f, {FileItem::Text(kLogHeadings[0]), FileItem::Text(kLogHeadings[1]),
                        FileItem::Text(kLogHeadings[2]), FileItem::Text(kLogHeadings[3])});
    files.Close(f);
    s.BaseTime = RoundClock(p.Timer());
    if (p.errors.Number == 0) s.LogActive = kTrue;
    return static_cast<std::int16_t>(p.errors.Number);
}

void WriteLog(Engine& engine) {
    MonitorState& s = engine.state;
    if (s.LogActive == 0) return;
    Platform& p = engine.platform;
    SequentialFiles& files = p.files;

    const char* source = s.LastACLine == 1 ? "AC" : "DC";
    std::int32_t elapsed = RoundClock(static_cast<double>(p.Timer()) - s.BaseTime);
    // The clock restarts at midnight: a start at 86390 and a reading of 20 give -86370, and adding
    // a day makes that 30 seconds.
    if (elapsed < 0) elapsed += kSecondsPerDay;
    const int f = files.FreeFile();
    files.Open(f, s.LogFile, OpenMode::Append);
    // floor rounds down, so a rate of -2.5 is logged as -3.
    files.WriteLine(f, {FileItem::Text(source), FileItem::Number(elapsed), FileItem::Number(s.Percent[0]),
                        FileItem::Number(static_cast<std::int64_t>(std::floor(s.Rate[0])))});
    files.Close(f);
}

void StopLog(Engine& engine) { engine.state.LogActive = kFalse; }

}  // namespace kelvo
