// Plays a sound file by name and returns when it has finished.
//
// The name carries no folder; the file is looked for where data files are
// (platform/linux/data_files.h). Decoding is libsndfile's, output goes
// to a PulseAudio server (PipeWire's pulse server speaks it too). A file
// that is missing or cannot be decoded plays a short built-in chime
// instead; with no sound server the call returns at once and says nothing.
//
// A server that has stopped answering holds the call up for a bounded
// time only: about a second to connect, then the sound's own length and a
// second and a half more (a suspended output may take a moment to wake),
// after which the sound is given up.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/data_files.h"

struct pa_mainloop;

namespace kelvo {

enum class SoundOutcome {
    PlayedFile,   // the file was played to the end
    PlayedChime,  // the built-in chime stood in for a missing or bad file
    NoServer,     // no sound server answered; nothing was played
    GaveUp,       // the server stopped answering, or the player was abandoned
};

class SoundPlayer {
public:
    // appName names the client and the stream to the sound server.
    explicit SoundPlayer(std::string appName, DataSearch search = DataSearch::ForThisProcess());

    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    SoundOutcome Play(std::string_view name);

    // From any thread: the sound playing now ends at once, and no later one
    // plays (the program is ending).
    void Abandon();

private:
    class Playback;

    std::string appName_;
    DataSearch search_;
    std::atomic<bool> abandoned_{false};
    std::mutex mutex_;             // guards loop_
    pa_mainloop* loop_ = nullptr;  // the loop of the sound playing now
};

// The chime as mono float samples at the given rate (about 0.4 s).
std::vector<float> ChimeSamples(int sampleRate);

}  // namespace kelvo
