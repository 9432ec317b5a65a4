/*
 * Checks the log that StartLog, WriteLog and StopLog keep, by reading the written file back byte
 * for byte. The fixture runs an engine on the recording platform, so the clock and power readings
 * are set by hand, and each test logs into its own scratch folder. A start writes a settings line
 * and a headings line, and later writes append data lines taken from the engine's state. WriteLog
 * adds lines only between a successful start and a stop, so tests of data lines start the log
 * first.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "log/log_file.h"

namespace kelvo {
namespace {

using testing::EngineTest;
using testing::FileExists;
using testing::ReadFile;
using testing::TempDir;

const char kHeadingsUtf8[] = "\"電源\",\"通算時間\",\"充電量\",\"放電率\"\r\n";
const char kHeadingsCp932[] =
    "\"\x93\x64\x8C\xB9\",\"\x92\xCA\x8E\x5A\x8E\x9E\x8A\xD4\",\"\x8F\x5B\x93\x64\x97\xCA\","
    "\"\x95\xFA\x93\x64\x97\xA6\"\r\n";

class LogTest : public EngineTest {
protected:
    explicit LogTest(CodePage cp = CodePage::Utf8) : EngineTest(cp) {}
    void SetUp() override {
        Start();
        S().LogFile = dir / "k.log";
    }
    std::int16_t StartAt(float clock) {
        platform.SetClock(clock);
        return StartLog(engine);
    }
    TempDir dir;
};

class LogTestCp932 : public LogTest {
protected:
    LogTestCp932() : LogTest(CodePage::Cp932) {}
};

TEST_F(LogTest, ThreeLinesAfterAStartOnBattery) {
    TickAt(500.3f, 0, 85);
    ASSERT_EQ(StartAt(500.3f), 0);
    WriteLog(engine);
    EXPECT_EQ(ReadFile(S().LogFile),
              std::string("\"ログの１行目に出力\",1,7,0\r\n") + kHeadingsUtf8 + "\"DC\",0,85,0\r\n");
    EXPECT_EQ(S().LogActive, kTrue);
    EXPECT_EQ(S().BaseTime, 500);
}

TEST_F(LogTestCp932, ThreeLinesInShiftJis) {
    TickAt(500.0f, 1, 85);
    ASSERT_EQ(StartAt(500.0f), 0);
    // One second past the base time of 500, so the data line's second field is 1.
    platform.SetClock(501.0f);
    WriteLog(engine);
    EXPECT_EQ(ReadFile(S().LogFile),
              std::string("\"\x83\x8D\x83\x4F\x82\xCC\x82\x50\x8D\x73\x96\xDA\x82\xC9\x8F\x6F\x97\xCD\",1,7,0\r\n") +
                  kHeadingsCp932 + "\"AC\",1,85,0\r\n");
}

TEST_F(LogTest, MemoForms) {
    struct Case {
        const char* memo;
        const char* firstLine;
    };
    // In the last case CR LF counts as one break and gives one space, while the lone LF and the
    // lone CR give one each.
    const Case cases[] = {
        {"", "\"\",1,7,0\r\n"},
        {"a,b", "\"a,b\",1,7,0\r\n"},
        // Quotes are doubled so the line still has four fields.
        {"say \"hi\"", "\"say \"\"hi\"\"\",1,7,0\r\n"},
        // A memo of several lines stays on the settings line: each line
        // break is a space, or the log could no longer be read.
        {"line1\r\nline2\nline3\r", "\"line1 line2 line3 \",1,7,0\r\n"},
    };
    for (const Case& c : cases) {
        S().LogMemo = c.memo;
        ASSERT_EQ(StartAt(10), 0);
        const std::string text = ReadFile(S().LogFile);
        // The + 2 keeps the CR LF in the comparison, so the line end is checked too.
        EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), c.firstLine);
    }
}

TEST_F(LogTest, StartReplacesAnExistingFile) {
    { std::ofstream(S().LogFile, std::ios::binary) << "old line\r\n"; }
    ASSERT_EQ(StartAt(10), 0);
    EXPECT_EQ(ReadFile(S().LogFile).find("old"), std::string::npos);
}

TEST_F(LogTest, FailedStartsLeaveLoggingOff) {
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir / "missing/k.log", 52},  // the open fails (76); then writes and close on no file
        {"", 52},
        {dir.path, 52},  // a folder
    };
    for (const Case& c : cases) {
        S().LogFile = c.path;
        // Cleared so that the 1234 checked below must come from this start and not from the case
        // before.
        S().BaseTime = 0;
        EXPECT_EQ(StartAt(1234), c.error) << c.path;
        EXPECT_EQ(S().LogActive, kFalse);
        EXPECT_EQ(S().BaseTime, 1234);  // set in every case
    }
    EXPECT_FALSE(FileExists(dir / "missing/k.log"));
}

TEST_F(LogTest, ElapsedSecondsAndRateField) {
    ASSERT_EQ(StartAt(10), 0);
    struct Case {
        std::int32_t baseTime;
        float clock;
        float rate0;
        std::int16_t lastACLine;
        std::int16_t percent;
        const char* line;
    };
    // The first case passes midnight: 86400 - 86000 + 400 gives 800 seconds. Halves go to the even
    // number, so 101.5 becomes 102, while the rate loses its fraction, 123.9 becoming 123. Only
    // line state 1 reads as AC here; 0, 255 and -1 all read as DC.
    const Case cases[] = {
        {86000, 400.2f, 0, 0, 85, "\"DC\",800,85,0\r\n"},
        {1000, 1100.5f, 123.9f, 0, 50, "\"DC\",100,50,123\r\n"},  // 100.5 to the even 100
        {1000, 1101.5f, 600, 1, 50, "\"AC\",102,50,600\r\n"},
        {1000, 1000, 0, 255, 255, "\"DC\",0,255,0\r\n"},
        {1000, 1000, 0, -1, 0, "\"DC\",0,0,0\r\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(S().LogFile);
        S().BaseTime = c.baseTime;
        S().Rate[0] = c.rate0;
        S().LastACLine = c.lastACLine;
        S().Percent[0] = c.percent;
        platform.SetClock(c.clock);
        WriteLog(engine);
        // The file was deleted: the line makes a new file of data lines only.
        EXPECT_EQ(ReadFile(S().LogFile), c.line);
    }
}

TEST_F(LogTest, NothingIsWrittenWhileLoggingIsOff) {
    { std::ofstream(S().LogFile, std::ios::binary) << "keep\r\n"; }
    WriteLog(engine);
    EXPECT_EQ(ReadFile(S().LogFile), "keep\r\n");
    StopLog(engine);
    EXPECT_EQ(S().LogActive, kFalse);
    ASSERT_EQ(StartAt(10), 0);
    StopLog(engine);
    WriteLog(engine);
    // The size of the two opening lines alone, which shows that the write after the stop added
    // nothing. sizeof counts the closing zero byte, hence the - 1.
    EXPECT_EQ(ReadFile(S().LogFile).size(),
              std::string("\"ログの１行目に出力\",1,7,0\r\n").size() + sizeof kHeadingsUtf8 - 1);
}

TEST_F(LogTest, WriteFailuresKeepLoggingOn) {
    ASSERT_EQ(StartAt(10), 0);
    // On Linux this device opens normally but fails each write as if the disk were full.
    S().LogFile = "/dev/full";
    WriteLog(engine);
    EXPECT_EQ(S().LogActive, kTrue);
    EXPECT_EQ(platform.errors.Number, 61);
    S().LogFile = dir / "gone/k.log";
    WriteLog(engine);
    EXPECT_EQ(S().LogActive, kTrue);
}

TEST_F(LogTest, TheTickWritesOnSourceAndPointPaths) {
    ASSERT_EQ(StartAt(100), 0);
    TickAt(100, 0, 80);  // source: BaseTime reset, elapsed 0
    TickAt(150, 0, 80);  // nothing
    TickAt(200, 0, 79);  // point
    TickAt(300, 1, 79);  // source again
    const std::string text = ReadFile(S().LogFile);
    // The three lines are searched for as one run, so a line from the tick at 150 would break the
    // match. The middle one has 100 because the source change at 100 set the base: 200 - 100.
    EXPECT_NE(text.find("\"DC\",0,80,0\r\n\"DC\",100,79,0\r\n\"AC\",0,79,0\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvo
