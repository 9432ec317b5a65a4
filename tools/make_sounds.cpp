// Build tool: writes the sounds the program names (warn/warning_table.h)
// into a folder, so an installed kelvo has its own. Each is a short pattern
// of soft tones that tells the events apart: more and higher beeps as the
// time left gets shorter, a falling pair when the power goes to battery, a
// rising pair when AC comes back.
// Usage: kelvo-make-sounds <dir>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "warn/warning_table.h"

namespace {

constexpr int kRate = 22050;

struct Tone {
    double start, length, frequency;
};

std::vector<short> Render(const std::vector<Tone>& tones) {
    double end = 0;
    for (const Tone& t : tones)
        end = std::max(end, t.start + t.length);
    std::vector<double> mix(static_cast<std::size_t>((end + 0.05) * kRate), 0.0);
    for (const Tone& t : tones) {
        const std::size_t first = static_cast<std::size_t>(t.start * kRate);
        const std::size_t count = static_cast<std::size_t>(t.length * kRate);
        for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double s = static_cast<double>(i) / kRate;
            // A quick rise and a smooth fall, so no tone clicks.
            const double envelope = std::min(1.0, s / 0.008) * std::pow(1.0 - s / t.length, 1.5);
            mix[first + i] += 0.4 * envelope * std::sin(2 * std::numbers::pi * t.frequency * s);
        }
    }
    std::vector<short> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<short>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767));
    return out;
}

std::vector<Tone> Beeps(int count, double frequency, double gap) {
    std::vector<Tone> tones;
    for (int i = 0; i < count; ++i)
        tones.push_back({i * gap, gap * 0.8, frequency});
    return tones;
}

std::vector<Tone> Draw(const kelvo::SoundDrawing& d) {
    if (d.beeps > 0) return Beeps(d.beeps, d.hz, d.gap);
    return {{0.0, 0.22, d.hz}, {0.2, 0.3, d.toHz}};
}

bool Write(const std::string& path, const std::vector<short>& samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    const bool ok = sf_write_short(f, samples.data(), n) == n;
    return sf_close(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<const char*, kelvo::SoundDrawing>> sounds;
    for (const kelvo::Warning& w : kelvo::kWarnings)
        sounds.emplace_back(w.sound, w.drawing);
    for (const kelvo::PowerSound& p : kelvo::kPowerSounds)
        sounds.emplace_back(p.sound, p.drawing);
    for (const auto& [name, drawing] : sounds) {
        const std::string path = dir + "/" + name;
        if (!Write(path, Render(Draw(drawing)))) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], path.c_str(), sf_strerror(nullptr));
            return 1;
        }
    }
    return 0;
}
