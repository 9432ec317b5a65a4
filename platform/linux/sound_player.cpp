/*
 * Plays a named sound file through PulseAudio, or a synthesised chime when no usable file is
 * found, and returns only when the sound has ended or been given up. Play picks the source and
 * hands it as a pull function to a Playback, which connects, feeds the stream as the server asks
 * for data and waits for the drain. Both libraries are reached through one table of function
 * pointers, which has to be complete before anything else here runs. The player's loop pointer,
 * guarded by its mutex, lets Abandon wake a playback from another thread.
 */
#include "platform/linux/sound_player.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numbers>
#include <utility>

namespace kelvo {

namespace {

// The sound libraries are loaded at the first sound, not at start: most
// runs never play one (Talk is off unless chosen), and libsndfile brings
// its codec libraries along, some 1.2 MB resident for nothing. The sonames
// are those of the headers compiled against (stable for many years).
constexpr const char* kPulseLibrary = "libpulse.so.0";
constexpr const char* kSndfileLibrary = "libsndfile.so.1";

// Each pointer takes its type from the library's own header, so calls through the table are
// checked like direct ones. The pointers may be used only when `ok` is true, which needs every one
// of them found.
struct SoundLibraries {
    decltype(&pa_mainloop_new) mainloopNew = nullptr;
    decltype(&pa_mainloop_free) mainloopFree = nullptr;
    decltype(&pa_mainloop_get_api) mainloopApi = nullptr;
    decltype(&pa_mainloop_prepare) prepare = nullptr;
    decltype(&pa_mainloop_poll) poll = nullptr;
    decltype(&pa_mainloop_dispatch) dispatch = nullptr;
    decltype(&pa_mainloop_wakeup) wakeup = nullptr;
    decltype(&pa_context_new) contextNew = nullptr;
    decltype(&pa_context_connect) connect = nullptr;
    decltype(&pa_context_get_state) contextState = nullptr;
    decltype(&pa_context_disconnect) disconnect = nullptr;
    decltype(&pa_context_unref) contextUnref = nullptr;
    decltype(&pa_stream_new) streamNew = nullptr;
    decltype(&pa_stream_connect_playback) connectPlayback = nullptr;
    decltype(&pa_stream_get_state) streamState = nullptr;
    decltype(&pa_stream_writable_size) writableSize = nullptr;
    decltype(&pa_stream_write) write = nullptr;
    decltype(&pa_stream_drain) drain = nullptr;
    decltype(&pa_stream_disconnect) streamDisconnect = nullptr;
    decltype(&pa_stream_unref) streamUnref = nullptr;
    decltype(&pa_operation_get_state) operationState = nullptr;
    decltype(&pa_operation_unref) operationUnref = nullptr;
    decltype(&pa_usec_to_bytes) usecToBytes = nullptr;
    decltype(&sf_open) open = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_readf_float) readFloat = nullptr;
    bool ok = false;
};

// The function type is deduced from the member passed in, so the cast matches the header's
// signature. A missing symbol gives false, which ends the && chain in LoadSoundLibraries at that
// name.
template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

SoundLibraries LoadSoundLibraries() {
    SoundLibraries l;
    void* pulse = ::dlopen(kPulseLibrary, RTLD_NOW | RTLD_LOCAL);
    // Not tried when the first library is missing, so the dlerror text below tells of the first
    // thing that failed.
    void* sndfile = pulse ? ::dlopen(kSndfileLibrary, RTLD_NOW | RTLD_LOCAL) : nullptr;
    // Kept loaded for later sounds; the process ends with them.
    l.ok = sndfile && Find(pulse, "pa_mainloop_new", l.mainloopNew) &&
           Find(pulse, "pa_mainloop_free", l.mainloopFree) && Find(pulse, "pa_mainloop_get_api", l.mainloopApi) &&
           Find(pulse, "pa_mainloop_prepare", l.prepare) && Find(pulse, "pa_mainloop_poll", l.poll) &&
           Find(pulse, "pa_mainloop_dispatch", l.dispatch) && Find(pulse, "pa_mainloop_wakeup", l.wakeup) &&
           Find(pulse, "pa_context_new", l.contextNew) && Find(pulse, "pa_context_connect", l.connect) &&
           Find(pulse, "pa_context_get_state", l.contextState) && Find(pulse, "pa_context_disconnect", l.disconnect) &&
           Find(pulse, "pa_context_unref", l.contextUnref) && Find(pulse, "pa_stream_new", l.streamNew) &&
           Find(pulse, "pa_stream_connect_playback", l.connectPlayback) &&
           Find(pulse, "pa_stream_get_state", l.streamState) &&
           Find(pulse, "pa_stream_writable_size", l.writableSize) && Find(pulse, "pa_stream_write", l.write) &&
           Find(pulse, "pa_stream_drain", l.drain) && Find(pulse, "pa_stream_disconnect", l.streamDisconnect) &&
           Find(pulse, "pa_stream_unref", l.streamUnref) && Find(pulse, "pa_operation_get_state", l.operationState) &&
           Find(pulse, "pa_operation_unref", l.operationUnref) && Find(pulse, "pa_usec_to_bytes", l.usecToBytes) &&
           Find(sndfile, "sf_open", l.open) && Find(sndfile, "sf_close", l.close) &&
           Find(sndfile, "sf_readf_float", l.readFloat);
    if (!l.ok) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "kelvo: no sounds: %s\n", why ? why : "the sound libraries are incomplete");
    }
    return l;
}

// The static is filled once, on the first call, and concurrent first calls wait for it. A failed
// load is kept as well: it is reported once and not tried again.
const SoundLibraries& Libraries() {
    static const SoundLibraries libraries = LoadSoundLibraries();
    return libraries;
}

constexpr int kChimeRate = 44100;
// The most frames taken from a source in one go; it also sizes the sample buffer in
// Playback::Play.
constexpr sf_count_t kChunkFrames = 4096;
constexpr pa_usec_t kTargetLatencyUsec = 100 * 1000;

using Clock = std::chrono::steady_clock;

// Owns one open sound file. Libraries().ok must hold before it is built, and ok() must be true
// before the other methods are used: seconds() divides by the rate, and ReadFrames needs an open
// file.
class SoundFile {
public:
    explicit SoundFile(const std::string& path) { file_ = Libraries().open(path.c_str(), SFM_READ, &info_); }
    ~SoundFile() {
        if (file_) Libraries().close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // The limits are PulseAudio's own, so the rate and channel count can be narrowed into its
    // sample format later without losing anything.
    bool ok() const {
        return file_ && info_.channels >= 1 && info_.channels <= static_cast<int>(PA_CHANNELS_MAX) &&
               info_.samplerate >= 1 && static_cast<unsigned>(info_.samplerate) <= PA_RATE_MAX;
    }
    int rate() const { return info_.samplerate; }
    int channels() const { return info_.channels; }
    // The length as the file's header gives it (0 when it does not).
    double seconds() const { return info_.frames > 0 ? static_cast<double>(info_.frames) / info_.samplerate : 0; }
    // Counts frames, not single samples: with two channels, 100 frames fill 200 floats, so the
    // buffer must hold frames times channels.
    sf_count_t ReadFrames(float* buffer, sf_count_t frames) { return Libraries().readFloat(file_, buffer, frames); }

private:
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

// Where the samples come from: at most `frames` frames into `buffer`, 0 at the end.
using SampleSource = std::function<std::size_t(float* buffer, std::size_t frames)>;

// NoServer means that the connection never became ready; GaveUp means that it did, but the sound
// was not played through.
enum class Played { ToTheEnd, NoServer, GaveUp };

}  // namespace

// One sound's connection to the server, run on our own main loop so that
// every wait has a deadline and can be cut short from another thread.
class SoundPlayer::Playback {
public:
    // If the loop or the context cannot be made, context_ stays null and Play answers NoServer.
    Playback(SoundPlayer& player, const std::string& appName) : player_(player), l_(Libraries()) {
        loop_ = l_.mainloopNew();
        if (!loop_) return;
        {
            // Published under the mutex because Abandon reads this pointer from another thread.
            std::lock_guard<std::mutex> lock(player_.mutex_);
            player_.loop_ = loop_;
        }
        context_ = l_.contextNew(l_.mainloopApi(loop_), appName.c_str());
    }
    // Taken down in reverse order of making: the operation and stream belong to the context, and
    // the context uses the loop, so the loop goes last.
    ~Playback() {
        if (operation_) l_.operationUnref(operation_);
        if (stream_) {
            l_.streamDisconnect(stream_);
            l_.streamUnref(stream_);
        }
        if (context_) {
            l_.disconnect(context_);
            l_.contextUnref(context_);
        }
        if (loop_) {
            // Clearing the pointer and freeing the loop under one lock means that Abandon either
            // wakes a loop that still exists or finds null.
            std::lock_guard<std::mutex> lock(player_.mutex_);
            player_.loop_ = nullptr;
            l_.mainloopFree(loop_);
        }
    }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    Played Play(int rate, int channels, const char* what, double seconds, const SampleSource& source) {
        if (!context_ || player_.abandoned_) return Played::NoServer;
        // A server that accepts and never answers (stopped, or hung) holds
        // nothing up for longer than this. The program starts no server of
        // its own: that is the session's business, and it would block here.
        if (l_.connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return Played::NoServer;
        const Clock::time_point connectDeadline = Clock::now() + kConnectTimeout;
        // ContextReady also ends the wait when the connection fails, so contextReady_ is needed to
        // tell success from failure.
        if (!RunUntil(connectDeadline, [&] { return ContextReady(); }) || !contextReady_) return Played::NoServer;

        // From here the sound may take its own length, and a little more: the
        // length its file gives, or as much as has been handed over, if more.
        const auto start = Clock::now();
        // The margin covers start-up and drain: a 0.42 s chime may take until 1.92 s after the
        // start.
        const auto until = [&](double length) {
            return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(length)) +
                   kPlayMargin;
        };
        // RunUntil takes this by reference, so when the feeding step below moves it later, the
        // running wait sees the new value.
        Clock::time_point deadline = until(seconds);
        std::size_t framesFed = 0;
        pa_sample_spec format{};
        format.format = PA_SAMPLE_FLOAT32NE;
        format.rate = static_cast<std::uint32_t>(rate);
        format.channels = static_cast<std::uint8_t>(channels);
        stream_ = l_.streamNew(context_, what, &format, nullptr);
        if (!stream_) return Played::GaveUp;
        // A short target buffer: the default of two seconds would end the
        // call up to two seconds after the sound has ended.
        pa_buffer_attr buffer;
        // The value -1 leaves a field to the server; only tlength is chosen here.
        buffer.maxlength = static_cast<std::uint32_t>(-1);
        // For the mono 44100 Hz chime, 100 ms is 4410 frames of 4 bytes, or 17640 bytes.
        buffer.tlength = static_cast<std::uint32_t>(l_.usecToBytes(kTargetLatencyUsec, &format));
        buffer.prebuf = static_cast<std::uint32_t>(-1);
        buffer.minreq = static_cast<std::uint32_t>(-1);
        buffer.fragsize = static_cast<std::uint32_t>(-1);
        if (l_.connectPlayback(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            return Played::GaveUp;

        const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channels);
        std::vector<float> samples(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(channels));
        bool fed = false, failed = false;
        // Runs again after each pass of the loop: it waits for the stream to be ready, then feeds
        // it, then waits for the drain. True ends the wait, and `failed` tells a broken stream or
        // connection from a finished sound.
        const bool ended = RunUntil(deadline, [&] {
            const pa_stream_state_t state = l_.streamState(stream_);
            if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED || !ContextReady()) return failed = true;
            if (state != PA_STREAM_READY) return false;
            // With room for 10000 frames, a long source is read as 4096, 4096 and 1808. A source
            // with 5000 frames left gives 4096, then 904, then 0, which starts the drain.
            if (!fed) {
                // Feed what the server asks for; the rest waits for its next request.
                for (std::size_t room = l_.writableSize(stream_) / frameBytes; room > 0 && !fed;) {
                    const std::size_t n = source(samples.data(), std::min<std::size_t>(room, kChunkFrames));
                    if (n == 0) {
                        fed = true;
                        // The drain completes once the server has played what was written, so the
                        // call does not return with sound still buffered. It is asked for once,
                        // because `fed` is set by now.
                        operation_ = l_.drain(stream_, nullptr, nullptr);
                        if (!operation_) return failed = true;
                    } else if (l_.write(stream_, samples.data(), n * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                        return failed = true;
                    } else {
                        room -= n;
                        framesFed += n;
                        // Covers a file whose header gives no length or too short a one: after
                        // 88200 frames at 44100 Hz the deadline is at least 3.5 s from the start.
                        // It only moves later, never earlier.
                        deadline = std::max(deadline, until(static_cast<double>(framesFed) / rate));
                    }
                }
                return false;
            }
            // The drain was given no callback, so its state is looked up on each pass.
            return l_.operationState(operation_) != PA_OPERATION_RUNNING;
        });
        return ended && !failed ? Played::ToTheEnd : Played::GaveUp;
    }

private:
    static constexpr auto kConnectTimeout = std::chrono::seconds(1);
    static constexpr auto kPlayMargin = std::chrono::milliseconds(1500);

    // True once the connection is settled, for good or ill; contextReady_ records which. Play also
    // uses it while feeding, where it turning false means that the connection is no longer usable.
    bool ContextReady() {
        const pa_context_state_t state = l_.contextState(context_);
        contextReady_ = state == PA_CONTEXT_READY;
        return contextReady_ || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
    }

    // Runs the loop until `done` says so (true), the deadline passes or the
    // player is abandoned (false).
    template <typename Done>
    bool RunUntil(const Clock::time_point& deadline, Done done) {
        for (;;) {
            // Asked before the flag and the deadline, so a result brought by the last dispatch
            // still counts even if time has just run out.
            if (done()) return true;
            if (player_.abandoned_) return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            // Zero or less must not reach prepare, where a negative timeout means waiting without
            // limit.
            if (left.count() <= 0) return false;
            // In microseconds, capped at one second so that it fits an int; a longer wait just
            // goes round again.
            const int timeout = static_cast<int>(std::min<std::int64_t>(left.count(), 1000 * 1000));
            // The library requires this order for one pass. Abandon's wakeup cuts the poll short,
            // and the next turn then sees the flag.
            if (l_.prepare(loop_, timeout) < 0 || l_.poll(loop_) < 0 || l_.dispatch(loop_) < 0) return false;
        }
    }

    SoundPlayer& player_;
    const SoundLibraries& l_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_operation* operation_ = nullptr;
    bool contextReady_ = false;
};

SoundPlayer::SoundPlayer(std::string appName, DataSearch search)
    : appName_(std::move(appName)), search_(std::move(search)) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::Abandon() {
    // Set before the wakeup, so the woken loop finds it. With no loop published yet, the flag
    // alone stops the playback at its next check.
    abandoned_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (loop_) Libraries().wakeup(loop_);
}

// A file that is missing or cannot be used falls through to the chime. Once a usable file has been
// handed to Playback its outcome is final, so a file broken off halfway is not followed by the
// chime.
SoundOutcome SoundPlayer::Play(std::string_view name) {
    // Without the libraries nothing can be played, as without a server.
    if (!Libraries().ok || abandoned_) return SoundOutcome::NoServer;
    const std::string path = FindDataFile(name, search_);
    if (!path.empty()) {
        SoundFile file(path);
        if (file.ok()) {
            const std::string what(name);
            // The Playback is a temporary: it is disconnected and freed at the end of this
            // statement, while `file`, which the lambda reads from, is still open.
            const Played played = Playback(*this, appName_)
                                      .Play(file.rate(), file.channels(), what.c_str(), file.seconds(),
                                            [&](float* buffer, std::size_t frames) {
                                                const sf_count_t n =
                                                    file.ReadFrames(buffer, static_cast<sf_count_t>(frames));
                                                // A read error counts as the end of the file, so
                                                // what was read before it still plays out.
                                                return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0};
                                            });
            switch (played) {
                case Played::ToTheEnd: return SoundOutcome::PlayedFile;
                case Played::NoServer: return SoundOutcome::NoServer;
                case Played::GaveUp: return SoundOutcome::GaveUp;
            }
        }
    }
    const std::vector<float> chime = ChimeSamples(kChimeRate);
    std::size_t at = 0;
    const Played played = Playback(*this, appName_)
                              .Play(kChimeRate, 1, "chime", static_cast<double>(chime.size()) / kChimeRate,
                                    [&](float* buffer, std::size_t frames) {
                                        // Once `at` reaches the end this gives 0, which Playback
                                        // takes as the end of the sound.
                                        const std::size_t n = std::min(frames, chime.size() - at);
                                        std::copy_n(chime.data() + at, n, buffer);
                                        at += n;
                                        return n;
                                    });
    switch (played) {
        case Played::ToTheEnd: return SoundOutcome::PlayedChime;
        case Played::NoServer: return SoundOutcome::NoServer;
        case Played::GaveUp: return SoundOutcome::GaveUp;
    }
    // Each enumerator returns above; this gives the function a value on the path the compiler
    // still sees.
    return SoundOutcome::GaveUp;
}

// Adds both notes into one mono buffer, so the first is still fading when the second starts. Any
// positive rate gives the same pitch and length, as times are worked out in seconds.
std::vector<float> ChimeSamples(int sampleRate) {
    // Two struck notes, a bright one and a lower one, each dying away.
    struct Note {
        double start, frequency;
    };
    constexpr Note notes[] = {{0.0, 1318.5}, {0.14, 987.8}};
    // After 0.14 s, two decay times, the first note is down to about 14 % as the second comes in.
    // A note peaks at no more than 0.35 * 1.3 = 0.455, so the sum stays well inside -1 to 1.
    constexpr double kLength = 0.42, kDecay = 0.07, kLevel = 0.35;
    const std::size_t count = static_cast<std::size_t>(kLength * sampleRate);
    std::vector<float> samples(count, 0.0f);
    for (const Note& note : notes) {
        for (std::size_t i = static_cast<std::size_t>(note.start * sampleRate); i < count; ++i) {
            double t = static_cast<double>(i) / sampleRate - note.start;
            // The second factor rises from 0 to 1 over the first 0.5 ms, about 22 samples at 44100
            // Hz, so a note does not start with a click.
            double envelope = std::exp(-t / kDecay) * std::min(1.0, t * 2000.0);
            // The second term is the octave above, at 0.3 of the strength.
            double wave = std::sin(2 * std::numbers::pi * note.frequency * t) +
                          0.3 * std::sin(4 * std::numbers::pi * note.frequency * t);
            samples[i] += static_cast<float>(kLevel * envelope * wave);
        }
    }
    // Fade the last few milliseconds so the end does not click.
    const std::size_t fade = static_cast<std::size_t>(0.005 * sampleRate);
    // Counts back from the end: at 44100 Hz `fade` is 220, so the last sample is multiplied by 0,
    // the one before by 1/220. The test against `count` keeps a very short buffer in bounds.
    for (std::size_t i = 0; i < fade && i < count; ++i)
        samples[count - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return samples;
}

}  // namespace kelvo
