// The settings file under faults, read the way the program starts: the INI
// store on disk, ReadSettings, then the monitor running on what it got.
// Whatever is in the file, the five fields hold usable 16-bit values (the
// Booleans -1 or 0), a value that does not convert falls back to its
// absent-key value alone, and a save loses none of the file's other lines.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/status_text.h"
#include "engine_fixture.h"
#include "isolation.h"
#include "platform/ini_store.h"
#include "settings/settings.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::EngineTest;
using testing::ReadFile;
using testing::TempDir;

struct Fields {
    std::int16_t step, count, reserve;
    Bool16 talk, window;
    bool operator==(const Fields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "Step " << f.step << " Count " << f.count << " Reserve " << f.reserve << " Talk " << f.talk
               << " Window " << f.window;
}

constexpr Fields kAbsent{1, 7, 0, kFalse, kFalse};

class SettingsFaultTest : public EngineTest {
protected:
    void SetUp() override { platform.UseIniStore(dir.path); }
    std::string File() const { return dir / "kelvo.ini"; }
    void Store(const std::string& bytes) { std::ofstream(File(), std::ios::binary) << bytes; }

    Fields Started() {
        Start();
        return {S().Step, S().Count, S().Reserve, S().Talk, S().Window};
    }

    // A discharge and a charge on whatever settings were read: nothing
    // breaks, and every tick's results are in range.
    void ExpectMonitorRuns() {
        float clock = 1000;
        std::uint8_t percent = 100;
        for (int i = 0; i < 3000; ++i) {
            const bool charging = i >= 2000;
            if (i % 20 == 0) percent = static_cast<std::uint8_t>(charging ? std::min(100, percent + 1) : percent - 1);
            TickAt(clock++, charging ? 1 : 0, percent);
            ASSERT_GE(S().Remaining, 0);
            ASSERT_GE(S().Points, 0);
            ASSERT_LE(S().Points, kHistoryDepth);
            const std::int16_t minutes = RemainingMinutes(S());
            ASSERT_GE(minutes, -2);
            ASSERT_LE(minutes, 299);
            if (report.changeIconCalled) {
                ASSERT_LT(TipBytes(engine.tray.TimeIcon).size(), static_cast<std::size_t>(kTipFieldBytes));
            }
        }
    }

    TempDir dir;
};

TEST_F(SettingsFaultTest, ValuesThatDoNotConvertFallBackOneByOne) {
    struct Case {
        const char* name;
        std::string text;
        Fields expected;
    };
    const Case cases[] = {
        {"nothing stored", "", kAbsent},
        {"Step too large", "[BATTERY]\nStep=99999999999\nCount=3\n", {1, 3, 0, kFalse, kFalse}},
        {"Talk maybe", "[BATTERY]\nTalk=maybe\nWindow=True\n", {1, 7, 0, kFalse, kTrue}},
        {"empty values", "[BATTERY]\nStep=\nCount=\nReserve=\nTalk=\nWindow=\n", kAbsent},
        {"fractions and words", "[BATTERY]\nStep=2.5\nCount=five\nReserve=0x10\nTalk=yes\nWindow=-0.0\n", kAbsent},
        {"16-bit ends",
         "[BATTERY]\nStep=-32768\nCount=32767\nReserve=-32768\nTalk=-1\nWindow=7\n",
         {-32768, 32767, -32768, kTrue, kTrue}},
        {"one past the ends", "[BATTERY]\nStep=32768\nReserve=-32769\n", kAbsent},
        {"duplicate keys: the first wins",
         "[BATTERY]\nStep=3\nStep=5\n[BATTERY]\nCount=3\nCount=5\n",
         {3, 3, 0, kFalse, kFalse}},
        {"CR LF and blanks", "[battery]\r\n  step = 5 \r\ncount\t=\t5\r\nTALK=TRUE\r\n", {5, 5, 0, kTrue, kFalse}},
        {"another section", "[OTHER]\nStep=5\n[BATTERY]\nCount=3\n", {1, 3, 0, kFalse, kFalse}},
        {"broken lines around", "[BATTERY\nStep=5\n[BATTERY]\nnonsense\n=3\nReserve=5\n", {1, 7, 5, kFalse, kFalse}},
        {"numbers too long for any conversion",
         "[BATTERY]\nTalk=0." + std::string(400, '0') + "1\nWindow=" + std::string(400, '0') + "\n",
         {1, 7, 0, kTrue, kFalse}},
        {"byte-order mark", "\xEF\xBB\xBF[BATTERY]\r\nStep=3\r\n", {3, 7, 0, kFalse, kFalse}},
    };
    for (const Case& c : cases) {
        Store(c.text);
        EXPECT_EQ(Started(), c.expected) << c.name;
    }
}

TEST_F(SettingsFaultTest, HandEditedExtremesKeepTheMonitorRunning) {
    const char* const files[] = {
        "[BATTERY]\nStep=0\nCount=0\nReserve=0\n",
        "[BATTERY]\nStep=-5\nCount=-5\nReserve=-32768\n",
        "[BATTERY]\nStep=32767\nCount=32767\nReserve=32767\n",
        "[BATTERY]\nStep=1\nCount=2\nReserve=100\nTalk=True\nWindow=True\n",
        "[BATTERY]\nStep=1\nCount=7\nReserve=-32768\nTalk=True\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        Store(text);
        Started();
        ExpectMonitorRuns();
    }
}

TEST_F(SettingsFaultTest, BinaryFile) {
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    Store(noise);
    const Fields got = Started();
    EXPECT_TRUE(got.talk == kTrue || got.talk == kFalse);
    EXPECT_TRUE(got.window == kTrue || got.window == kFalse);
    ExpectMonitorRuns();

    // Binary lines around a real section: the section is read, and a save
    // keeps every byte of the rest.
    const std::string text = noise.substr(0, 300) + "\n[BATTERY]\nStep=3\n" + noise.substr(300, 300) + "\n";
    Store(text);
    EXPECT_EQ(Started().step, 3);
    SaveSettings(engine);
    const std::string saved = ReadFile(File());
    EXPECT_EQ(saved.find(noise.substr(0, 300)), 0u);
    EXPECT_NE(saved.find(noise.substr(300, 300)), std::string::npos);
    Started();
    EXPECT_EQ(S().Step, 3);
}

TEST_F(SettingsFaultTest, HugeFileIsNeitherReadNorOverwritten) {
    Store("[BATTERY]\nStep=3\n" + std::string(IniStore::kMaxFileBytes, ';') + "\n");
    const auto size = fs::file_size(File());
    EXPECT_EQ(Started(), kAbsent);
    ExpectMonitorRuns();
    platform.errors.Clear();
    SaveSettings(engine);
    EXPECT_NE(platform.errors.Number, 0);  // the store refused
    EXPECT_EQ(fs::file_size(File()), size);
    EXPECT_EQ(ReadFile(File()).substr(0, 17), "[BATTERY]\nStep=3\n");
}

TEST_F(SettingsFaultTest, FolderInThePlaceOfTheFile) {
    fs::create_directory(File());
    EXPECT_EQ(Started(), kAbsent);
    SaveSettings(engine);
    EXPECT_TRUE(fs::is_directory(File()));
    ExpectMonitorRuns();
}

TEST_F(SettingsFaultTest, PipeInThePlaceOfTheFileDoesNotHangTheStart) {
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    const std::string answer = testing::RunInChild(
        [&] {
            const Fields f = Started();
            SaveSettings(engine);
            return "started " + std::to_string(f == kAbsent);
        },
        10);
    EXPECT_EQ(answer, "started 1");
}

TEST_F(SettingsFaultTest, UnreadableFile) {
    Store("[BATTERY]\nStep=3\n");
    ::chmod(File().c_str(), 0);
    std::string why;
    const auto answer = testing::RunUnprivileged(
        dir.path,
        [&] {
            const Fields f = Started();
            SaveSettings(engine);
            return std::to_string(f.step) + " " + std::to_string(f.count) + " error " +
                   std::to_string(platform.errors.Number);
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    // Read as nothing stored; the save does not replace what it could not read.
    EXPECT_EQ(*answer, "1 7 error 70");
    ::chmod(File().c_str(), 0600);
    EXPECT_EQ(ReadFile(File()), "[BATTERY]\nStep=3\n");
}

// What one save does to a file that others share: writes through a link
// into a dotfiles folder, keeps a shared file readable by its other users,
// keeps the owner when root saves, and lands the five keys in one rewrite.
TEST_F(SettingsFaultTest, SaveThroughALinkKeepsTheLinkAndTheTarget) {
    fs::create_directories(dir / "dotfiles");
    { std::ofstream(dir / "dotfiles/kelvo.ini") << "; mine\n[BATTERY]\nStep=3\n"; }
    fs::create_symlink("dotfiles/kelvo.ini", File());
    Started();
    S().Step = 5;
    SaveSettings(engine);
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadFile(dir / "dotfiles/kelvo.ini"),
              "; mine\n[BATTERY]\nStep=5\nCount=7\nReserve=0\nTalk=False\nWindow=False\n");
    // A link that leads nowhere yet: the file is made where it leads.
    fs::remove(File());
    fs::create_symlink(dir / "dotfiles/new.ini", File());
    SaveSettings(engine);
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(Started().step, 5);
    // Nothing is left behind beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dotfiles"), fs::directory_iterator()), 2);
}

TEST_F(SettingsFaultTest, SaveKeepsTheModeAndTheOwner) {
    Store("[BATTERY]\nStep=3\n");
    ASSERT_EQ(::chmod(File().c_str(), 0644), 0);
    const bool root = ::geteuid() == 0;
    constexpr uid_t kOther = 65534;  // nobody
    if (root) {
        ASSERT_EQ(::chown(File().c_str(), kOther, kOther), 0);
    }
    Started();
    SaveSettings(engine);
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    if (root) {
        EXPECT_EQ(st.st_uid, kOther);
        EXPECT_EQ(st.st_gid, kOther);
    }
    // A file made by the first save is the user's alone.
    fs::remove(File());
    SaveSettings(engine);
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(SettingsFaultTest, TheFiveKeysOfASaveLandInOneRewrite) {
    // Each time the file's name is given to a new file is one rewrite; a
    // kill between two of them would leave a mixture of old and new keys.
    Store("[BATTERY]\nStep=3\nCount=5\nReserve=5\nTalk=True\nWindow=True\n");
    Started();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    S().Step = 1;
    S().Count = 7;
    S().Reserve = 0;
    S().Talk = kFalse;
    S().Window = kFalse;
    SaveSettings(engine);
    int rewrites = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        for (char* p = events; p < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0 && std::string(e->name) == "kelvo.ini") ++rewrites;
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(rewrites, 1);
    EXPECT_EQ(Started(), kAbsent);
}

}  // namespace
}  // namespace kelvo
