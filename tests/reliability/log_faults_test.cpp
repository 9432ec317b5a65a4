// The log under faults: a folder that is not there, a file or file system
// that will not be written, a full disk, and the file deleted or replaced
// while logging is on. Each case states what the file keeps and what is
// lost, and that the monitor goes on ticking.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine_fixture.h"
#include "isolation.h"
#include "log/log_file.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::EngineTest;
using testing::FileExists;
using testing::ReadFile;
using testing::TempDir;

const std::string kHead = "\"ログの１行目に出力\",1,7,0\r\n\"電源\",\"通算時間\",\"充電量\",\"放電率\"\r\n";

// A discharge at one percent a minute, with the log started after the
// first tick, as the start dialog does it.
class LogFaultTest : public EngineTest {
protected:
    void SetUp() override {
        Start();
        S().LogFile = dir / "KELVO.LOG";
    }

    // The next minute: one percent less (a fresh battery after 10%), a change point.
    TickPath NextPoint() {
        clock_ += 60;
        percent_ = percent_ > 10 ? static_cast<std::uint8_t>(percent_ - 1) : 90;
        return TickAt(clock_, 0, percent_);
    }
    // What the data line of the latest tick says.
    std::string LineNow() const {
        return "\"DC\"," + std::to_string(static_cast<int>(clock_ - base_)) + "," + std::to_string(percent_) + "," +
               std::to_string(static_cast<int>(engine.state.Rate[0])) + "\r\n";
    }
    std::int16_t StartHere() {
        base_ = clock_;
        platform.SetClock(clock_);
        const std::int16_t r = StartLog(engine);
        if (r == 0) WriteLog(engine);
        return r;
    }
    void FirstTick() { TickAt(clock_, 0, percent_); }

    // The monitor is still running: change points are recorded and shown.
    void ExpectStillRunning() {
        for (int i = 0; i < 3; ++i) {
            const std::int16_t before = S().Points;
            EXPECT_EQ(NextPoint(), TickPath::Point);
            EXPECT_TRUE(report.changeIconCalled);
            EXPECT_GE(S().Points, std::min<int>(before + 1, kHistoryDepth));
            EXPECT_GE(S().Remaining, 0);
        }
    }

    TempDir dir;
    float clock_ = 36000;
    float base_ = 36000;
    std::uint8_t percent_ = 90;
};

TEST_F(LogFaultTest, FolderThatDoesNotExist) {
    for (const std::string& path : {dir / "no-such-folder/KELVO.LOG", dir / "plain-file/KELVO.LOG"}) {
        { std::ofstream(dir / "plain-file") << "a file, not a folder\n"; }
        S().LogFile = path;
        FirstTick();
        EXPECT_NE(StartHere(), 0) << path;
        EXPECT_EQ(S().LogActive, kFalse);
        EXPECT_EQ(S().BaseTime, static_cast<std::int32_t>(clock_));
        ExpectStillRunning();
        EXPECT_FALSE(FileExists(path));
        // The folder appearing later does not switch logging on by itself.
        fs::create_directories(dir / "no-such-folder");
        NextPoint();
        EXPECT_FALSE(FileExists(dir / "no-such-folder/KELVO.LOG"));
        fs::remove_all(dir / "no-such-folder");
    }
    EXPECT_EQ(ReadFile(dir / "plain-file"), "a file, not a folder\n");
}

TEST_F(LogFaultTest, DeletedWhileLoggingIsOn) {
    FirstTick();
    ASSERT_EQ(StartHere(), 0);
    NextPoint();
    fs::remove(S().LogFile);
    NextPoint();
    // Documented: the next line makes a new file of data lines only; the
    // head lines and the earlier lines went with the deleted file.
    EXPECT_EQ(ReadFile(S().LogFile), LineNow());
    EXPECT_EQ(S().LogActive, kTrue);
}

TEST_F(LogFaultTest, ReplacedByAFolderWhileLoggingIsOn) {
    FirstTick();
    ASSERT_EQ(StartHere(), 0);
    fs::remove(S().LogFile);
    fs::create_directory(S().LogFile);
    { std::ofstream(S().LogFile + "/inside") << "kept"; }
    // The lines of these ticks cannot be written and are lost; logging stays on.
    ExpectStillRunning();
    EXPECT_EQ(S().LogActive, kTrue);
    EXPECT_NE(platform.errors.Number, 0);
    EXPECT_EQ(ReadFile(S().LogFile + "/inside"), "kept");
    // Starting a log onto the folder fails and removes nothing.
    EXPECT_NE(StartHere(), 0);
    EXPECT_EQ(ReadFile(S().LogFile + "/inside"), "kept");
    // Once the folder is gone, the next line lands in a new file.
    fs::remove_all(S().LogFile);
    NextPoint();
    EXPECT_EQ(ReadFile(S().LogFile), LineNow());
}

TEST_F(LogFaultTest, ReplacedByAPipeWithNoReader) {
    // A pipe with nobody reading it must not freeze the tick.
    const std::string answer = testing::RunInChild(
        [&] {
            FirstTick();
            if (StartHere() != 0) return std::string("start failed");
            fs::remove(S().LogFile);
            if (::mkfifo(S().LogFile.c_str(), 0600) != 0) return std::string("no fifo");
            NextPoint();
            NextPoint();
            return "ticked, active " + std::to_string(S().LogActive) + ", error " +
                   std::to_string(platform.errors.Number);
        },
        10);
    EXPECT_EQ(answer.rfind("ticked, active -1, error ", 0), 0u) << answer;
}

TEST_F(LogFaultTest, StartLogDeletesOnlyFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    // A device node of our own, the same device as /dev/full.
    const std::string node = dir / "full-device";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    S().LogFile = node;
    FirstTick();
    // The device is written to, and it is full: the start fails...
    EXPECT_EQ(StartHere(), 61);
    EXPECT_EQ(S().LogActive, kFalse);
    // ...and the node is still there: the start's delete step removes files, not devices.
    struct stat st {};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ExpectStillRunning();
}

TEST_F(LogFaultTest, DiskFullWhileLoggingIsOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    FirstTick();
    ASSERT_EQ(StartHere(), 0);
    NextPoint();
    const std::string kept = kHead + ReadFile(S().LogFile).substr(kHead.size());
    // The disk fills up: the log's name is now the device /dev/full is.
    fs::rename(S().LogFile, dir / "before-full");
    ASSERT_EQ(::mknod(S().LogFile.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ExpectStillRunning();
    EXPECT_EQ(platform.errors.Number, 61);
    EXPECT_EQ(S().LogActive, kTrue);
    // Room again: the next line is written; the lines in between are lost.
    fs::remove(S().LogFile);
    NextPoint();
    EXPECT_EQ(ReadFile(S().LogFile), LineNow());
    EXPECT_EQ(ReadFile(dir / "before-full"), kept);
}

TEST_F(LogFaultTest, LinkPlantedWhileLoggingIsOn) {
    // Another user of a shared folder swaps the log for a link into a file
    // of theirs (or of root's), once before the start has run and once
    // dangling, so that following it would create the file.
    const std::string victim = dir / "victim";
    { std::ofstream(victim) << "someone else's\n"; }
    FirstTick();
    ASSERT_EQ(StartHere(), 0);
    NextPoint();
    const std::string kept = ReadFile(S().LogFile);
    fs::rename(S().LogFile, dir / "moved-away");
    fs::create_symlink(victim, S().LogFile);
    // The lines cannot be written and are lost, as for any failed write;
    // logging stays on and the other file is untouched.
    ExpectStillRunning();
    EXPECT_EQ(ReadFile(victim), "someone else's\n");
    EXPECT_NE(platform.errors.Number, 0);
    EXPECT_EQ(S().LogActive, kTrue);
    fs::remove(S().LogFile);
    fs::create_symlink(dir / "created-through-the-link", S().LogFile);
    NextPoint();
    EXPECT_FALSE(FileExists(dir / "created-through-the-link"));
    EXPECT_EQ(ReadFile(dir / "moved-away"), kept);
    // The link gone, the next line makes a file of its own again.
    fs::remove(S().LogFile);
    NextPoint();
    EXPECT_EQ(ReadFile(S().LogFile), LineNow());
}

// Every line of a log file is whole: no line is cut off by a write that
// failed half way.
void ExpectWholeLines(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "a cut line at byte " << pos << ": " << text.substr(pos);
        const std::string line = text.substr(pos, end - pos);
        if (pos >= kHead.size()) {
            EXPECT_EQ(line.rfind("\"DC\",", 0), 0u) << line;
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), 3) << line;
        }
        pos = end + 2;
    }
}

TEST_F(LogFaultTest, FileSizeLimitCutsNoLineInHalf) {
    // The limit falls in the middle of the second data line.
    const long limit = static_cast<long>(kHead.size()) + 2 * 16 - 6;
    std::string why;
    const auto answer = testing::RunWithFileSizeLimit(
        limit,
        [&] {
            FirstTick();
            const int start = StartHere();
            for (int i = 0; i < 4; ++i)
                NextPoint();
            return "start " + std::to_string(start) + " active " + std::to_string(S().LogActive) + " error " +
                   std::to_string(platform.errors.Number);
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    EXPECT_EQ(*answer, "start 0 active -1 error 61");
    const std::string text = ReadFile(S().LogFile);
    ExpectWholeLines(text);
    // Kept: the head and the first data line; lost: every line past the limit.
    EXPECT_EQ(text.rfind(kHead + "\"DC\",0,90,0\r\n", 0), 0u) << text;
    EXPECT_LE(static_cast<long>(text.size()), limit);
}

TEST_F(LogFaultTest, TinyDiskFillsUpAndEmptiesAgain) {
    const std::string mount = dir / "disk";
    fs::create_directory(mount);
    std::string why;
    const auto answer = testing::RunOnTinyTmpfs(
        mount, 8,
        [&](const std::function<bool()>&) {
            S().LogFile = mount + "/KELVO.LOG";
            FirstTick();
            if (StartHere() != 0) return std::string("start failed");
            // Fill the rest of the disk.
            {
                std::ofstream filler(mount + "/filler", std::ios::binary);
                const std::string block(512, 'x');
                for (int i = 0; i < 64 && filler; ++i)
                    filler << block << std::flush;
            }
            // Log until a line does not fit, and three lines more.
            for (int i = 0; i < 2000 && platform.errors.Number == 0; ++i)
                NextPoint();
            for (int i = 0; i < 3; ++i)
                NextPoint();
            std::string seen =
                "full error " + std::to_string(platform.errors.Number) + " active " + std::to_string(S().LogActive);
            const std::string whileFull = ReadFile(S().LogFile);
            fs::remove(mount + "/filler");
            NextPoint();
            const std::string after = ReadFile(S().LogFile);
            seen += "\nline:" + LineNow() + "\nfull:" + whileFull + "\nafter:" + after;
            return seen;
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    ASSERT_EQ(answer->rfind("full error 61 active -1\n", 0), 0u) << answer->substr(0, 200);
    const std::size_t fullAt = answer->find("\nfull:") + 6, afterAt = answer->find("\nafter:");
    const std::string whileFull = answer->substr(fullAt, afterAt - fullAt);
    const std::string after = answer->substr(afterAt + 7);
    const std::size_t lineAt = answer->find("\nline:") + 6;
    const std::string lastLine = answer->substr(lineAt, answer->find("\nfull:") - lineAt);
    ExpectWholeLines(whileFull);
    ExpectWholeLines(after);
    // Kept: everything written before the disk filled; the line after the
    // space came back is appended whole; the lines in between are lost.
    EXPECT_EQ(after.rfind(whileFull, 0), 0u);
    EXPECT_EQ(after.substr(whileFull.size()), lastLine);
}

TEST_F(LogFaultTest, ReadOnlyFileSystem) {
    const std::string mount = dir / "disk";
    fs::create_directory(mount);
    std::string why;
    const auto answer = testing::RunOnTinyTmpfs(
        mount, 64,
        [&](const std::function<bool()>& makeReadOnly) {
            S().LogFile = mount + "/KELVO.LOG";
            FirstTick();
            if (StartHere() != 0) return std::string("start failed");
            NextPoint();
            const std::string before = ReadFile(S().LogFile);
            if (!makeReadOnly()) return std::string("cannot remount read-only");
            for (int i = 0; i < 3; ++i)
                NextPoint();
            const int writeError = platform.errors.Number;
            const int active = S().LogActive;
            const int restart = StartHere();
            return std::string(ReadFile(S().LogFile) == before ? "kept" : "changed") + " write " +
                   std::to_string(writeError) + " active " + std::to_string(active) + " restart " +
                   std::to_string(restart);
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    // Lines are lost while it is read-only (the open fails, so the write and
    // close that follow fail too: the last error is 52), logging stays on,
    // and a new start can neither delete nor replace the old file.
    EXPECT_EQ(*answer, "kept write 52 active -1 restart 52");
}

TEST_F(LogFaultTest, ReadOnlyFileForAnOrdinaryUser) {
    std::string why;
    const std::string sub = dir / "logs";
    const auto answer = testing::RunUnprivileged(
        dir.path,
        [&] {
            fs::create_directory(sub);
            S().LogFile = sub + "/KELVO.LOG";
            FirstTick();
            if (StartHere() != 0) return std::string("start failed");
            NextPoint();
            const std::string before = ReadFile(S().LogFile);
            ::chmod(S().LogFile.c_str(), 0444);
            ::chmod(sub.c_str(), 0555);
            NextPoint();
            const int writeError = platform.errors.Number;
            const bool kept = ReadFile(S().LogFile) == before;
            const int restart = StartHere();
            const bool stillKept = ReadFile(S().LogFile) == before;
            ::chmod(sub.c_str(), 0755);
            ::chmod(S().LogFile.c_str(), 0644);
            NextPoint();
            const bool appended = ReadFile(S().LogFile) == before + LineNow();
            return "write " + std::to_string(writeError) + (kept ? " kept" : " changed") + " restart " +
                   std::to_string(restart) + (stillKept ? " kept" : " changed") +
                   (appended ? " appended" : " not appended") + " active " + std::to_string(S().LogActive);
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    // The line of the read-only spell is lost; the start fails and keeps
    // the old file; with write access back, the next line is appended.
    EXPECT_EQ(*answer, "write 52 kept restart 52 kept appended active -1");
}

}  // namespace
}  // namespace kelvo
