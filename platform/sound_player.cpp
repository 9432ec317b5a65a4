/*
 * Playback runs in two stages: a name is resolved to a path by trying the folders of a SoundSearch
 * in order, then decoded frames are pumped in chunks into a PulseAudio stream until the decoder
 * has no more. A name that finds no file, or a file whose format is refused, falls through to a
 * synthesised chime on a stream of its own. The stream and the decoder are each held by an object
 * that closes it on every return path, and both must report ok() before they are used.
 */
#include "platform/sound_player.h"

#include <dirent.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace kelvo {

namespace {

constexpr int kChimeRate = 44100;
// Counted in frames, not samples: a stereo chunk is 8192 floats.
constexpr sf_count_t kChunkFrames = 4096;

// stat follows symbolic links, so a link to a regular file counts, while a folder or a failed stat
// does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folds A to Z by hand, so the locale has no say and bytes outside ASCII must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// The exact spelling wins over any case variant and saves reading the folder; among several
// variants, the first that readdir returns is taken. An empty folder must be refused first,
// because Join would turn it into a bare name, relative to the current directory.
std::string FindIn(const std::string& folder, std::string_view name) {
    if (folder.empty()) return {};
    std::string exact = Join(folder, name);
    if (IsRegularFile(exact)) return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (EqualsIgnoringAsciiCase(entry->d_name, name)) {
            std::string candidate = Join(folder, entry->d_name);
            // A folder whose name matches does not end the scan; a regular file may still follow.
            if (IsRegularFile(candidate)) {
                found = std::move(candidate);
                break;
            }
        }
    }
    ::closedir(dir);
    return found;
}

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::move(fallback);
}

// Both block: write returns when the server has taken the samples, drain
// when it has played them.
class Output {
public:
    Output(const std::string& appName, int rate, int channels, const char* what) {
        pa_sample_spec spec{};
        // Native-endian floats, the form in which both sf_readf_float and ChimeSamples deliver
        // samples.
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = static_cast<std::uint32_t>(rate);
        spec.channels = static_cast<std::uint8_t>(channels);
        int error = 0;
        stream_ = pa_simple_new(nullptr, appName.c_str(), PA_STREAM_PLAYBACK, nullptr, what, &spec,
                                nullptr, nullptr, &error);
    }
    ~Output() {
        if (stream_) pa_simple_free(stream_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool ok() const { return stream_ != nullptr; }
    // count is samples over all channels, while PulseAudio wants bytes.
    bool Write(const float* samples, std::size_t count) {
        int error = 0;
        return pa_simple_write(stream_, samples, count * sizeof(float), &error) == 0;
    }
    void Drain() {
        int error = 0;
        pa_simple_drain(stream_, &error);
    }

private:
    pa_simple* stream_ = nullptr;
};

class SoundFile {
public:
    explicit SoundFile(const std::string& path) { file_ = sf_open(path.c_str(), SFM_READ, &info_); }
    ~SoundFile() {
        if (file_) sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // These bounds also guard the narrowing casts in Output, where the channel count becomes 8
    // bits wide. The rate is tested for at least 1 before it is cast to unsigned.
    bool ok() const {
        return file_ && info_.channels >= 1 && info_.channels <= PA_CHANNELS_MAX &&
               info_.samplerate >= 1 && static_cast<unsigned>(info_.samplerate) <= PA_RATE_MAX;
    }
    int rate() const { return info_.samplerate; }
    int channels() const { return info_.channels; }
    sf_count_t ReadFrames(float* buffer, sf_count_t frames) {
        return sf_readf_float(file_, buffer, frames);
    }

private:
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

// The result tells whether a stream could be opened; a write that fails later only skips the
// drain.
bool PlayChime(const std::string& appName) {
    Output out(appName, kChimeRate, 1, "chime");
    if (!out.ok()) return false;
    std::vector<float> samples = ChimeSamples(kChimeRate);
    if (out.Write(samples.data(), samples.size())) out.Drain();
    return true;
}

}  // namespace

SoundSearch SoundSearch::ForThisProcess() {
    SoundSearch search;
    char exe[4096];
    // readlink adds no NUL, so the path is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        // An executable at /app gives "/", not an empty string, which would mean "skip this
        // folder".
        if (slash != std::string::npos) search.executableDirectory = path.substr(0, slash == 0 ? 1 : slash);
    }
    // Relative entries are not valid in the XDG variables and are skipped.
    std::string home = EnvOr("HOME", "");
    std::string dataHome = EnvOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
    if (!dataHome.empty() && dataHome[0] == '/') search.dataDirs.push_back(Join(dataHome, "kelvo"));
    std::string dataDirs = EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    std::size_t start = 0;
    // With "/a:/b" the first pass takes "/a" and moves start to 3; the second finds no colon,
    // takes "/b" and sets start to 6, past the size of 5, which ends the loop. Empty pieces are
    // dropped below.
    while (start <= dataDirs.size()) {
        std::size_t colon = dataDirs.find(':', start);
        if (colon == std::string::npos) colon = dataDirs.size();
        std::string dir = dataDirs.substr(start, colon - start);
        if (!dir.empty() && dir[0] == '/') search.dataDirs.push_back(Join(dir, "kelvo"));
        start = colon + 1;
    }
    return search;
}

std::string FindSound(std::string_view name, const SoundSearch& search) {
    // A NUL inside the name would cut the path short at c_str(), so a different file would be
    // tested.
    if (name.empty() || name.find('\0') != std::string_view::npos) return {};
    if (std::string found = FindIn(search.currentDirectory, name); !found.empty()) return found;
    if (std::string found = FindIn(search.executableDirectory, name); !found.empty()) return found;
    for (const std::string& dir : search.dataDirs)
        if (std::string found = FindIn(dir, name); !found.empty()) return found;
    return {};
}

SoundPlayer::SoundPlayer(std::string appName, SoundSearch search)
    : appName_(std::move(appName)), search_(std::move(search)) {}

SoundOutcome SoundPlayer::Play(std::string_view name) {
    std::string path = FindSound(name, search_);
    if (!path.empty()) {
        SoundFile file(path);
        if (file.ok()) {
            std::string what(name);
            Output out(appName_, file.rate(), file.channels(), what.c_str());
            // The chime is not tried here, since it needs the same server.
            if (!out.ok()) return SoundOutcome::NoServer;
            std::vector<float> buffer(static_cast<std::size_t>(kChunkFrames) * file.channels());
            bool fine = true;
            for (;;) {
                sf_count_t frames = file.ReadFrames(buffer.data(), kChunkFrames);
                // Zero is the end of the file.
                if (frames <= 0) break;
                if (!out.Write(buffer.data(), static_cast<std::size_t>(frames) * file.channels())) {
                    fine = false;
                    break;
                }
            }
            if (fine) out.Drain();
            return SoundOutcome::PlayedFile;
        }
    }
    return PlayChime(appName_) ? SoundOutcome::PlayedChime : SoundOutcome::NoServer;
}

// At 44100 Hz this gives about 18522 samples, with the second note entering near sample 6174.
std::vector<float> ChimeSamples(int sampleRate) {
    // Two struck notes, a bright one and a lower one, each dying away.
    struct Note {
        double start, frequency;
    };
    constexpr Note notes[] = {{0.0, 1318.5}, {0.14, 987.8}};
    constexpr double kLength = 0.42, kDecay = 0.07, kLevel = 0.35;
    const std::size_t count = static_cast<std::size_t>(kLength * sampleRate);
    std::vector<float> samples(count, 0.0f);
    for (const Note& note : notes) {
        for (std::size_t i = static_cast<std::size_t>(note.start * sampleRate); i < count; ++i) {
            double t = static_cast<double>(i) / sampleRate - note.start;
            // The second factor climbs from 0 to 1 in the first 0.5 ms, so a note starts without a
            // jump; the first falls to about 0.37 after each 0.07 s.
            double envelope = std::exp(-t / kDecay) * std::min(1.0, t * 2000.0);
            double wave = std::sin(2 * std::numbers::pi * note.frequency * t) +
                          0.3 * std::sin(4 * std::numbers::pi * note.frequency * t);
            // Added, not assigned, because the notes overlap. One note peaks below 0.35 * 1.3 =
            // 0.455, and the first has decayed to about 0.14 of its level when the second enters,
            // so the sum stays well under 1.
            samples[i] += static_cast<float>(kLevel * envelope * wave);
        }
    }
    // Fade the last few milliseconds so the end does not click.
    const std::size_t fade = static_cast<std::size_t>(0.005 * sampleRate);
    // Works backwards from the end: the last sample is multiplied by 0, the one before it by 1/220
    // at 44100 Hz. A rate too low for one fade sample skips the loop, and with it the division by
    // zero.
    for (std::size_t i = 0; i < fade && i < count; ++i)
        samples[count - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return samples;
}

}  // namespace kelvo
