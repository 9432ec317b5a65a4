// Plays a sound file by name and returns when it has finished.
//
// The name carries no folder; the file is looked for in the current
// directory, beside the executable, in $XDG_DATA_HOME/kelvo and in the
// kelvo folder of every $XDG_DATA_DIRS entry, first exactly and then
// ignoring ASCII case (the names come from a case-blind system). Decoding
// is libsndfile's, output goes through the PulseAudio simple API, which
// PipeWire's pulse server speaks too. A file that is missing or cannot be
// decoded plays a short built-in chime instead; with no sound server the
// call returns at once and says nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

enum class SoundOutcome {
    PlayedFile,   // the file was played to the end
    PlayedChime,  // the built-in chime stood in for a missing or bad file
    NoServer,     // no sound server answered; nothing was played
};

struct SoundSearch {
    std::string currentDirectory = ".";
    std::string executableDirectory;     // "" to skip
    std::vector<std::string> dataDirs;   // already ending in /kelvo, in order

    // The folders of this process: cwd, the executable's folder,
    // $XDG_DATA_HOME/kelvo (default ~/.local/share/kelvo) and
    // $XDG_DATA_DIRS/kelvo (default /usr/local/share:/usr/share).
    static SoundSearch ForThisProcess();
};

// The path of the named file in the first folder that has it; "" if none.
std::string FindSound(std::string_view name, const SoundSearch& search);

class SoundPlayer {
public:
    // appName names the client and the stream to the sound server.
    explicit SoundPlayer(std::string appName, SoundSearch search = SoundSearch::ForThisProcess());

    SoundOutcome Play(std::string_view name);

    const SoundSearch& Search() const { return search_; }

private:
    std::string appName_;
    SoundSearch search_;
};

// The chime as mono float samples at the given rate (about 0.4 s).
std::vector<float> ChimeSamples(int sampleRate);

}  // namespace kelvo
