// Finding sounds by name, and playing them through a private PulseAudio
// server with a null sink (so nothing is heard and no desktop is needed).
#include "platform/linux/sound_player.h"
#include "pulse_server.h"
#include "warn/warning_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for several folders within one process. Anything left under that name by an earlier
        // process with the same id is cleared before the folder is made.
        path_ = fs::temp_directory_path() /
                ("kelvo-sound-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Makes missing parent folders first, as an ofstream would not create them and would fail without
// a word.
void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(FindDataFile, SearchesTheFoldersInOrder) {
    TempDir t;
    DataSearch search;
    search.currentDirectory = (t.path() / "cwd").string();
    search.executableDirectory = (t.path() / "bin").string();
    search.dataDirs = {(t.path() / "home/kelvo").string(), (t.path() / "usr/kelvo").string()};
    fs::create_directories(search.currentDirectory);

    // Each row adds one more copy, nearer the front of the search.
    struct Row {
        const char* add;
        const char* expected;
    } const rows[] = {
        {"usr/kelvo/30MIN.WAV", "usr/kelvo/30MIN.WAV"},
        {"home/kelvo/30MIN.WAV", "home/kelvo/30MIN.WAV"},
        {"bin/30MIN.WAV", "bin/30MIN.WAV"},
        {"cwd/30MIN.WAV", "cwd/30MIN.WAV"},
    };
    // Apart from the current directory none of the folders exists yet, so this also shows that
    // missing folders are passed over.
    EXPECT_EQ(FindDataFile("30MIN.WAV", search), "");
    for (const Row& row : rows) {
        Touch(t.path() / row.add);
        EXPECT_EQ(FindDataFile("30MIN.WAV", search), (t.path() / row.expected).string()) << row.add;
    }
}

TEST(FindDataFile, IgnoresCaseWhenNoExactName) {
    TempDir t;
    DataSearch search;
    search.currentDirectory = t.path().string();
    Touch(t.path() / "acpower.wav");
    EXPECT_EQ(FindDataFile("ACPOWER.WAV", search), (t.path() / "acpower.wav").string());
    Touch(t.path() / "ACPOWER.WAV");
    // Both spellings now lie in one folder, and the exact one wins. This needs a file system that
    // tells case apart.
    EXPECT_EQ(FindDataFile("ACPOWER.WAV", search), (t.path() / "ACPOWER.WAV").string());
    EXPECT_EQ(FindDataFile("BATTERY.WAV", search), "");
    // A folder of that name is not a sound.
    fs::create_directories(t.path() / "05MIN.WAV");
    EXPECT_EQ(FindDataFile("05MIN.WAV", search), "");
    // An empty name joined to a folder is the folder itself, which must not count as found.
    EXPECT_EQ(FindDataFile("", search), "");
}

TEST(FindDataFile, ProcessFoldersFollowXdgVariables) {
    ::setenv("XDG_DATA_HOME", "/tmp/kelvo-data-home", 1);
    ::setenv("XDG_DATA_DIRS", "/opt/share:relative/skipped:/usr/share", 1);
    // Reads the variables now, so they can be removed again before the checks.
    DataSearch search = DataSearch::ForThisProcess();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(search.currentDirectory, ".");
    EXPECT_FALSE(search.executableDirectory.empty());
    // Ties the test to the name of its own program: renaming the kelvo_desktop_tests binary means
    // changing it here too.
    EXPECT_TRUE(fs::exists(fs::path(search.executableDirectory) / "kelvo_desktop_tests"));
    // The home folder comes first, then the others in the order given, each with "kelvo" added.
    // The relative entry is dropped, as the XDG rules ask.
    std::vector<std::string> expected = {"/tmp/kelvo-data-home/kelvo", "/opt/share/kelvo", "/usr/share/kelvo"};
    EXPECT_EQ(search.dataDirs, expected);
}

TEST(Chime, IsShortAndWithinFullScale) {
    std::vector<float> chime = ChimeSamples(44100);
    // Between a fifth of a second, 8820 samples at this rate, and one second.
    EXPECT_GT(chime.size(), 44100u / 5);
    EXPECT_LT(chime.size(), 44100u);
    float peak = 0;
    for (float s : chime)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
    // The chime has to fade out to almost nothing, since stopping at a higher level would be heard
    // as a click.
    EXPECT_LT(std::fabs(chime.back()), 1e-3f);
}

using PrivateServer = testing::PulseServer;

using testing::EnvVar;
using testing::WriteTone;

// Every sound the tables name, made by the build's own tool.
TEST(MadeSounds, AreDistinctShortSounds) {
    TempDir t;
    const std::string command = std::string(KELVO_MAKE_SOUNDS) + " " + t.path().string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The warnings must go in first: the comparisons at the end take lengths[0] to lengths[2] to
    // be theirs.
    std::vector<const char*> names;
    for (const Warning& w : kWarnings)
        names.push_back(w.sound);
    for (const PowerSound& p : kPowerSounds)
        names.push_back(p.sound);
    std::vector<sf_count_t> lengths;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        SF_INFO info{};
        SNDFILE* f = sf_open((t.path() / name).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        // sf_readf_float counts in frames but writes one float per channel for each, so the buffer
        // needs frames times channels.
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(f, samples.data(), info.frames);
        sf_close(f);
        // Longer than a quarter of a second and shorter than two, whatever the file's sample rate.
        EXPECT_GT(info.frames, info.samplerate / 4);
        EXPECT_LT(info.frames, info.samplerate * 2);
        float peak = 0;
        for (float v : samples)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.1f);
        EXPECT_LT(peak, 1.0f);
        lengths.push_back(info.frames);
    }
    // The three warnings differ in length, so they can be told apart.
    EXPECT_NE(lengths[0], lengths[1]);
    EXPECT_NE(lengths[1], lengths[2]);
    EXPECT_NE(lengths[0], lengths[2]);
}

TEST(SoundPlayer, NoServerReturnsSilently) {
    TempDir t;
    WriteTone(t.path() / "30MIN.WAV", 2.0);
    // The folder is new and nothing makes this socket, so connecting is bound to fail.
    EnvVar server("PULSE_SERVER", "unix:" + (t.path() / "no-such-socket").string());
    DataSearch search;
    search.currentDirectory = t.path().string();
    SoundPlayer player("kelvo-test", search);
    EXPECT_EQ(player.Play("30MIN.WAV"), SoundOutcome::NoServer);
    // A missing file gives the same outcome as one that exists: without a server there is no chime
    // to fall back on either.
    EXPECT_EQ(player.Play("MISSING.WAV"), SoundOutcome::NoServer);
}

TEST(SoundPlayer, PlaysFilesToTheEndAndChimesForMissingOnes) {
    TempDir t;
    PrivateServer pulse(t.path());
    if (!pulse.ready()) GTEST_SKIP() << "pulseaudio could not be started (is the package installed?)";
    EnvVar server("PULSE_SERVER", pulse.address());

    const double seconds = 0.6;
    WriteTone(t.path() / "BATTERY.WAV", seconds);
    // Found by name but impossible to decode, which must lead to the chime just as a missing file
    // does.
    std::ofstream(t.path() / "ACPOWER.WAV") << "not a sound file";
    DataSearch search;
    search.currentDirectory = t.path().string();
    SoundPlayer player("kelvo-test", search);

    // Synchronous: the call comes back only after the sink has played the
    // whole file, which a null sink does in real time.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(player.Play("BATTERY.WAV"), SoundOutcome::PlayedFile);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // A tenth is allowed for timing differences, so at least 0.54 of the 0.6 seconds must pass. A
    // Play that merely queued the sound would return far sooner.
    EXPECT_GE(took.count(), seconds * 0.9);

    EXPECT_EQ(player.Play("15MIN.WAV"), SoundOutcome::PlayedChime);
    EXPECT_EQ(player.Play("ACPOWER.WAV"), SoundOutcome::PlayedChime);
}

}  // namespace
}  // namespace kelvo
