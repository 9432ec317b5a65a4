// Plays a sound file by name and returns when it has finished.
//
// The name carries no folder; the file is looked for where data files are
// (platform/desktop/data_files.h). Decoding is libsndfile's, output goes
// through the PulseAudio simple API, which PipeWire's pulse server speaks
// too. A file that is missing or cannot be
// decoded plays a short built-in chime instead; with no sound server the
// call returns at once and says nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/data_files.h"

namespace kelvo {

enum class SoundOutcome {
    PlayedFile,   // the file was played to the end
    PlayedChime,  // the built-in chime stood in for a missing or bad file
    NoServer,     // no sound server answered; nothing was played
};

class SoundPlayer {
public:
    // appName names the client and the stream to the sound server.
    explicit SoundPlayer(std::string appName, DataSearch search = DataSearch::ForThisProcess());

    SoundOutcome Play(std::string_view name);

private:
    std::string appName_;
    DataSearch search_;
};

// The chime as mono float samples at the given rate (about 0.4 s).
std::vector<float> ChimeSamples(int sampleRate);

}  // namespace kelvo
