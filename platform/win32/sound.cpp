/*
 * Plays a sound on a helper thread while the caller waits up to a limit worked out from the WAVE
 * header. Play picks the file or the built-in chime, measures it with WaveFileLength and hands a
 * Call to Run, which starts the thread and waits for its event. Thread and waiting side share the
 * Call and the stuck_ flag through shared pointers, so both outlive a player destroyed in the
 * middle of a call. While stuck_ is set, Play returns at once.
 */
#include "platform/win32/sound.h"

#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <thread>

namespace kelvo::win32 {

namespace {

std::uint32_t U32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Writes little-endian fields into a buffer sized in advance.
struct Writer {
    std::vector<unsigned char>& out;
    std::size_t at = 0;
    void U16(std::uint16_t v) {
        out[at++] = static_cast<unsigned char>(v);
        out[at++] = static_cast<unsigned char>(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void Tag(const char* tag) {
        for (int i = 0; i < 4; ++i)
            out[at++] = static_cast<unsigned char>(tag[i]);
    }
};

}  // namespace

// Walks the chunks up to data and divides its stated length by the byte rate from fmt. The samples
// themselves need not lie within size, so the first part of a file can be enough. For the chime,
// 17640 bytes at 44100 a second give 0.4 s.
WaveLength WaveFileLength(const unsigned char* data, std::size_t size) {
    if (size < 12 || std::string_view(reinterpret_cast<const char*>(data), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(data + 8), 4) != "WAVE")
        return {};
    std::uint32_t byteRate = 0;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::string_view tag(reinterpret_cast<const char*>(data + at), 4);
        const std::uint32_t length = U32(data + at + 4);
        if (tag == "fmt " && length >= 12 && at + 8 + 12 <= size) byteRate = U32(data + at + 8 + 8);
        if (tag == "data") {
            if (byteRate == 0) return {};
            return {true, static_cast<double>(length) / byteRate};
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + static_cast<std::size_t>(length) + (length & 1);
    }
    return {};
}

std::vector<unsigned char> ChimeWave() {
    constexpr int kRate = 22050;
    const int count = kRate * 2 / 5;
    // 8820 samples of two bytes after the 44-byte header, 17684 bytes in all; the writes below
    // must add up to this, as Writer does not check its position.
    std::vector<unsigned char> out(44 + static_cast<std::size_t>(count) * 2);
    Writer w{out};
    w.Tag("RIFF");
    w.U32(static_cast<std::uint32_t>(36 + count * 2));
    w.Tag("WAVE");
    w.Tag("fmt ");
    w.U32(16);
    w.U16(1);  // PCM
    w.U16(1);  // mono
    w.U32(kRate);
    w.U32(kRate * 2);
    w.U16(2);
    w.U16(16);
    w.Tag("data");
    w.U32(static_cast<std::uint32_t>(count * 2));
    // Two falling tones, each fading out.
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const bool second = i >= count / 2;
        // The second tone counts its time from 0 again, so its fade starts afresh; after 0.2 s the
        // factor exp(-2.4) leaves about 9 percent.
        const double local = second ? t - 0.2 : t;
        const double freq = second ? 659.25 : 880.0;
        const double v = 0.4 * std::sin(2 * 3.14159265358979 * freq * local) * std::exp(-local * 12);
        w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)));
    }
    return out;
}

struct SoundPlayer::Call {
    std::string path;                 // a file, or
    std::vector<unsigned char> wave;  // a sound in memory
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> ok{false};
    ~Call() { ::CloseHandle(done); }
};

bool SoundPlayer::SystemPlay(const std::string& path, const std::vector<unsigned char>& wave) {
    const BOOL ok = path.empty() ? ::PlaySoundA(reinterpret_cast<LPCSTR>(wave.data()), nullptr,
                                                SND_MEMORY | SND_SYNC | SND_NODEFAULT)
                                 : ::PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT);
    return ok != FALSE;
}

SoundOutcome SoundPlayer::Run(std::shared_ptr<Call> call, double limitSeconds) {
    std::thread([call, stuck = stuck_, play = play_] {
        call->ok = play(call->path, call->wave);
        ::SetEvent(call->done);
        stuck->store(false);
    }).detach();
    const DWORD waitMs = static_cast<DWORD>(std::ceil(limitSeconds * 1000));
    if (::WaitForSingleObject(call->done, waitMs) == WAIT_OBJECT_0)
        return call->ok ? SoundOutcome::PlayedFile : SoundOutcome::Failed;
    // The thread sets the event before it clears the flag. If that clearing came before this
    // store, the second wait finds the event set and clears the flag again.
    stuck_->store(true);
    // It may have returned in the meantime, before it could see the flag.
    if (::WaitForSingleObject(call->done, 0) == WAIT_OBJECT_0) stuck_->store(false);
    return SoundOutcome::Abandoned;
}

SoundOutcome SoundPlayer::Play(const std::string& ansiPath) {
    if (stuck_->load()) return SoundOutcome::SkippedWhileStuck;
    auto call = std::make_shared<Call>();
    if (ansiPath.empty()) {
        call->wave = chime_;
        const WaveLength length = WaveFileLength(chime_.data(), chime_.size());
        const SoundOutcome r = Run(call, length.seconds + margin_);
        return r == SoundOutcome::PlayedFile ? SoundOutcome::PlayedChime : r;
    }
    // The length from the file's own header; only its head is read.
    std::ifstream in(ansiPath, std::ios::binary);
    std::vector<unsigned char> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file that cannot be opened gives an empty head, hence an unknown length and, with the
    // default margin, a limit of 32 s.
    head.resize(static_cast<std::size_t>(in.gcount()));
    const WaveLength length = WaveFileLength(head.data(), head.size());
    call->path = ansiPath;
    return Run(call, (length.known ? length.seconds : kUnknownLengthSeconds) + margin_);
}

}  // namespace kelvo::win32
