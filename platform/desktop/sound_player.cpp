#include "platform/desktop/sound_player.h"

#include <dlfcn.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace kelvo {

namespace {

// The sound libraries are loaded at the first sound, not at start: most
// runs never play one (Talk is off unless chosen), and libsndfile brings
// its codec libraries along, some 1.2 MB resident for nothing. The sonames
// are those of the headers compiled against (stable for many years).
constexpr const char* kPulseSimpleLibrary = "libpulse-simple.so.0";
constexpr const char* kSndfileLibrary = "libsndfile.so.1";

struct SoundLibraries {
    decltype(&pa_simple_new) simpleNew = nullptr;
    decltype(&pa_simple_free) simpleFree = nullptr;
    decltype(&pa_simple_write) simpleWrite = nullptr;
    decltype(&pa_simple_drain) simpleDrain = nullptr;
    decltype(&pa_usec_to_bytes) usecToBytes = nullptr;  // libpulse, a dependency of the simple API
    decltype(&sf_open) open = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_readf_float) readFloat = nullptr;
    bool ok = false;
};

// The cast takes its type from the field passed in, so the compiler cannot notice a name paired
// with the wrong field of the table.
template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

SoundLibraries LoadSoundLibraries() {
    SoundLibraries l;
    void* pulse = ::dlopen(kPulseSimpleLibrary, RTLD_NOW | RTLD_LOCAL);
    void* sndfile = pulse ? ::dlopen(kSndfileLibrary, RTLD_NOW | RTLD_LOCAL) : nullptr;
    // Kept loaded for later sounds; the process ends with them.
    l.ok = sndfile && Find(pulse, "pa_simple_new", l.simpleNew) && Find(pulse, "pa_simple_free", l.simpleFree) &&
           Find(pulse, "pa_simple_write", l.simpleWrite) && Find(pulse, "pa_simple_drain", l.simpleDrain) &&
           Find(pulse, "pa_usec_to_bytes", l.usecToBytes) && Find(sndfile, "sf_open", l.open) &&
           Find(sndfile, "sf_close", l.close) && Find(sndfile, "sf_readf_float", l.readFloat);
    if (!l.ok) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "kelvo: no sounds: %s\n", why ? why : "the sound libraries are incomplete");
    }
    return l;
}

// Loads on the first call, and the language makes other threads wait for it. A failure is kept as
// well: it is reported once and not tried again.
const SoundLibraries& Libraries() {
    static const SoundLibraries libraries = LoadSoundLibraries();
    return libraries;
}

constexpr int kChimeRate = 44100;
// The most frames taken from a source at once, which fixes the size of the sample buffer: 4096
// frames are about 93 ms at 44100 Hz.
constexpr sf_count_t kChunkFrames = 4096;
constexpr pa_usec_t kTargetLatencyUsec = 100 * 1000;

// Both block: write returns when the server has taken the samples, drain
// when it has played them.
class Output {
public:
    Output(const std::string& appName, int rate, int channels, const char* what) {
        pa_sample_spec format{};
        format.format = PA_SAMPLE_FLOAT32NE;
        format.rate = static_cast<std::uint32_t>(rate);
        format.channels = static_cast<std::uint8_t>(channels);
        // A short target buffer: the default of two seconds would make the
        // call return up to two seconds after the sound has ended.
        pa_buffer_attr buffer;
        buffer.maxlength = static_cast<std::uint32_t>(-1);
        buffer.tlength = static_cast<std::uint32_t>(Libraries().usecToBytes(kTargetLatencyUsec, &format));
        buffer.prebuf = static_cast<std::uint32_t>(-1);
        buffer.minreq = static_cast<std::uint32_t>(-1);
        buffer.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        stream_ = Libraries().simpleNew(nullptr, appName.c_str(), PA_STREAM_PLAYBACK, nullptr, what, &format,
                                nullptr, &buffer, &error);
    }
    ~Output() {
        if (stream_) Libraries().simpleFree(stream_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool ok() const { return stream_ != nullptr; }
    bool Write(const float* samples, std::size_t count) {
        int error = 0;
        return Libraries().simpleWrite(stream_, samples, count * sizeof(float), &error) == 0;
    }
    void Drain() {
        int error = 0;
        Libraries().simpleDrain(stream_, &error);
    }

private:
    pa_simple* stream_ = nullptr;
};

class SoundFile {
public:
    explicit SoundFile(const std::string& path) { file_ = Libraries().open(path.c_str(), SFM_READ, &info_); }
    ~SoundFile() {
        if (file_) Libraries().close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    bool ok() const {
        return file_ && info_.channels >= 1 && info_.channels <= static_cast<int>(PA_CHANNELS_MAX) &&
               info_.samplerate >= 1 && static_cast<unsigned>(info_.samplerate) <= PA_RATE_MAX;
    }
    int rate() const { return info_.samplerate; }
    int channels() const { return info_.channels; }
    sf_count_t ReadFrames(float* buffer, sf_count_t frames) {
        return Libraries().readFloat(file_, buffer, frames);
    }

private:
    // Must be zeroed before sf_open, which wants the format field to be 0 when it opens a file for
    // reading.
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

bool PlayChime(const std::string& appName) {
    Output out(appName, kChimeRate, 1, "chime");
    if (!out.ok()) return false;
    std::vector<float> samples = ChimeSamples(kChimeRate);
    if (out.Write(samples.data(), samples.size())) out.Drain();
    return true;
}

}  // namespace

SoundPlayer::SoundPlayer(std::string appName, DataSearch search)
    : appName_(std::move(appName)), search_(std::move(search)) {}

SoundOutcome SoundPlayer::Play(std::string_view name) {
    // Without the libraries nothing can be played, as without a server.
    if (!Libraries().ok) return SoundOutcome::NoServer;
    std::string path = FindDataFile(name, search_);
    if (!path.empty()) {
        SoundFile file(path);
        if (file.ok()) {
            std::string what(name);
            Output out(appName_, file.rate(), file.channels(), what.c_str());
            if (!out.ok()) return SoundOutcome::NoServer;
            std::vector<float> buffer(static_cast<std::size_t>(kChunkFrames) * file.channels());
            bool fine = true;
            for (;;) {
                sf_count_t frames = file.ReadFrames(buffer.data(), kChunkFrames);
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

// Returns mono samples, 0.42 s of them at the given rate, by adding both notes into one buffer
// that starts out silent.
std::vector<float> ChimeSamples(int sampleRate) {
    // Two struck notes, a bright one and a lower one, each dying away.
    struct Note {
        double start, frequency;
    };
    // Start in seconds and frequency in Hz. The second note sets in over the tail of the first,
    // which after 0.14 s, two decay times, is down to about 14% (e^-2).
    constexpr Note notes[] = {{0.0, 1318.5}, {0.14, 987.8}};
    // The level leaves headroom: a note peaks below 0.35 * 1.3 = 0.455, and with the first note's
    // tail the sum stays near 0.52, well under the limit of 1.
    constexpr double kLength = 0.42, kDecay = 0.07, kLevel = 0.35;
    const std::size_t count = static_cast<std::size_t>(kLength * sampleRate);
    std::vector<float> samples(count, 0.0f);
    for (const Note& note : notes) {
        for (std::size_t i = static_cast<std::size_t>(note.start * sampleRate); i < count; ++i) {
            double t = static_cast<double>(i) / sampleRate - note.start;
            // The second factor rises from 0 to 1 within 0.5 ms (t * 2000), so a note does not
            // begin with a jump, which would click.
            double envelope = std::exp(-t / kDecay) * std::min(1.0, t * 2000.0);
            // The pitch itself plus its octave at 0.3 of the strength.
            double wave = std::sin(2 * std::numbers::pi * note.frequency * t) +
                          0.3 * std::sin(4 * std::numbers::pi * note.frequency * t);
            samples[i] += static_cast<float>(kLevel * envelope * wave);
        }
    }
    // Fade the last few milliseconds so the end does not click.
    const std::size_t fade = static_cast<std::size_t>(0.005 * sampleRate);
    // Counts back from the end: at 44100 Hz fade is 220, so the last sample is multiplied by 0 and
    // the one 219 places before it by 219/220.
    for (std::size_t i = 0; i < fade && i < count; ++i)
        samples[count - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return samples;
}

}  // namespace kelvo
