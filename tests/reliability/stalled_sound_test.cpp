// A sound server that stops answering: stopped (SIGSTOP) before a sound or
// in the middle of one, or a socket that takes the connection and never
// says a word. Each sound holds the caller up for a bounded time only (the
// connect about a second, the play its own length and a little more), and
// a player abandoned from another thread lets go at once. The bounds
// checked here are generous: they tell a bounded wait from an endless one.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "../desktop/pulse_server.h"
#include "engine_fixture.h"
#include "platform/linux/sound_player.h"

namespace kelvo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::EnvVar;
using testing::TempDir;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class StalledSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        search.currentDirectory = dir.path;
        testing::WriteTone(dir / "BATTERY.WAV", kSoundSeconds);
    }
    static constexpr double kSoundSeconds = 2.0;
    TempDir dir;
    DataSearch search;
};

TEST_F(StalledSoundTest, ServerStoppedBeforeTheSound) {
    testing::PulseServer pulse(dir.path);
    if (!pulse.ready()) GTEST_SKIP() << "pulseaudio could not be started (is the package installed?)";
    EnvVar server("PULSE_SERVER", pulse.address());
    SoundPlayer player("kelvo-test", search);
    EXPECT_EQ(player.Play("BATTERY.WAV"), SoundOutcome::PlayedFile);
    pulse.Stop();
    // libpulse alone would wait 30 s for the server's answer.
    const auto start = Clock::now();
    EXPECT_EQ(player.Play("BATTERY.WAV"), SoundOutcome::NoServer);
    EXPECT_LT(SecondsSince(start), 5.0);
    pulse.Continue();
    EXPECT_EQ(player.Play("BATTERY.WAV"), SoundOutcome::PlayedFile);
}

TEST_F(StalledSoundTest, ServerStoppedInTheMiddleOfTheSound) {
    testing::PulseServer pulse(dir.path);
    if (!pulse.ready()) GTEST_SKIP() << "pulseaudio could not be started (is the package installed?)";
    EnvVar server("PULSE_SERVER", pulse.address());
    SoundPlayer player("kelvo-test", search);
    // Stopped half a second into the sound; continued again after 20 s, so
    // that a player that waits for ever fails here instead of hanging.
    std::promise<void> returned;
    std::thread stopper([&, done = returned.get_future()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pulse.Stop();
        done.wait_for(std::chrono::seconds(20));
        pulse.Continue();
    });
    const auto start = Clock::now();
    const SoundOutcome outcome = player.Play("BATTERY.WAV");
    const double took = SecondsSince(start);
    returned.set_value();
    stopper.join();
    EXPECT_EQ(outcome, SoundOutcome::GaveUp);
    EXPECT_LT(took, kSoundSeconds + 5.0);
}

TEST_F(StalledSoundTest, SocketThatNeverAnswers) {
    // Listening is enough: the kernel takes the connection, nobody speaks.
    const std::string path = dir / "silent";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    EnvVar server("PULSE_SERVER", "unix:" + path);
    SoundPlayer player("kelvo-test", search);
    for (const char* name : {"BATTERY.WAV", "MISSING.WAV"}) {
        const auto start = Clock::now();
        EXPECT_EQ(player.Play(name), SoundOutcome::NoServer) << name;
        EXPECT_LT(SecondsSince(start), 5.0) << name;
    }
    ::close(listener);
}

TEST_F(StalledSoundTest, AbandonedFromAnotherThreadLetsGoAtOnce) {
    testing::PulseServer pulse(dir.path);
    if (!pulse.ready()) GTEST_SKIP() << "pulseaudio could not be started (is the package installed?)";
    EnvVar server("PULSE_SERVER", pulse.address());
    testing::WriteTone(dir / "30MIN.WAV", 30.0);
    SoundPlayer player("kelvo-test", search);
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        player.Abandon();
    });
    const auto start = Clock::now();
    EXPECT_EQ(player.Play("30MIN.WAV"), SoundOutcome::GaveUp);
    EXPECT_LT(SecondsSince(start), 5.0);
    ending.join();
    // The program is ending: no later sound plays.
    EXPECT_EQ(player.Play("BATTERY.WAV"), SoundOutcome::NoServer);
}

}  // namespace
}  // namespace kelvo
