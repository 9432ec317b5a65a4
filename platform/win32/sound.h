// Synchronous sound by file name through PlaySoundA, with the built-in chime
// for a file that is not there, and a guard against an audio service that
// never answers.
//
// The guard: the call runs on a helper thread while the user-interface
// thread waits for it, without handling messages, as a synchronous sound
// does. When it has not returned after the sound's length plus a margin,
// the wait is given up and the tray goes on; the stuck call is left to
// itself, and until it returns further sounds are skipped instead of
// queuing up behind it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::win32 {

enum class SoundOutcome { PlayedFile, PlayedChime, Failed, Abandoned, SkippedWhileStuck };

struct WaveLength {
    bool known = false;
    double seconds = 0;
};
// The playing time of a RIFF WAVE file's bytes, from its format and data chunks.
WaveLength WaveFileLength(const unsigned char* data, std::size_t size);

// The chime as a 16-bit mono WAVE file at 22050 Hz (about 0.4 s).
std::vector<unsigned char> ChimeWave();

class SoundPlayer {
public:
    static constexpr double kMarginSeconds = 2.0;
    static constexpr double kUnknownLengthSeconds = 30.0;

    // One synchronous play: a file by name, or a WAVE file in memory when
    // the name is empty; true when it played. PlaySoundA by default.
    using PlayCall = std::function<bool(const std::string& path, const std::vector<unsigned char>& wave)>;
    static bool SystemPlay(const std::string& path, const std::vector<unsigned char>& wave);

    explicit SoundPlayer(PlayCall play = SystemPlay, double marginSeconds = kMarginSeconds)
        : play_(std::move(play)), margin_(marginSeconds) {}

    // `path` is the file found for the name, "" when none was found.
    SoundOutcome Play(const std::string& ansiPath);

private:
    struct Call;
    SoundOutcome Run(std::shared_ptr<Call> call, double limitSeconds);

    PlayCall play_;
    double margin_;
    std::vector<unsigned char> chime_ = ChimeWave();
    std::shared_ptr<std::atomic<bool>> stuck_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kelvo::win32
