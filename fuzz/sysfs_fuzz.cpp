// The power-supply folder reader on folders made from the input. Whatever
// the kernel (or a broken driver, or a half-written file) leaves there, the
// reading is a line status of 0, 1 or 255 and a level of 0..100 or 255,
// the same on a second read, and a folder without batteries reads as a
// desk machine. The lines after a line "--" then change the folder in
// place (a supply's type or scope only by replacing the file, as the kernel
// only ever gives a device a new one by removing and adding it): the reader
// that keeps its attributes open must answer as a fresh one does.
//
// Input, one entry a line:
//   SUPPLY/ATTR=TEXT    a file holding TEXT and a newline
//   SUPPLY/ATTR=TEXT\   the same without the newline (half written)
//   SUPPLY/ATTR=*TEXT   TEXT repeated 200 times (an oversized file)
//   SUPPLY/ATTR/        a folder where a file is expected
//   SUPPLY/ATTR>TARGET  a symbolic link (TARGET relative to the supply)
//   SUPPLY>TARGET       the supply itself a link, as the kernel makes them
//   SUPPLY|             a supply that is a plain file
//   ~SUPPLY, ~SUPPLY/ATTR  that supply or attribute removed
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/linux/sysfs_power.h"

namespace {

namespace fs = std::filesystem;
using kelvo::fuzz::Lines;

const fs::path& Root() {
    static const fs::path root = [] {
        std::string templ = (fs::temp_directory_path() / "kelvo-fuzz-sysfs-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Root(), ec);
        });
        return fs::path(templ);
    }();
    return root;
}

// File names from the input: no NUL or slash, not "." or "..", not empty.
std::string Name(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 48))
        out += (c == '\0' || c == '/') ? '_' : c;
    if (out.empty() || out == "." || out == "..") out = "x" + out;
    return out;
}

// Makes the folder from the lines before "--" (fresh) or changes it with
// the lines after it.
void Build(std::string_view input, bool fresh) {
    std::error_code ec;
    const fs::path root = Root() / "power_supply";
    if (fresh) {
        fs::remove_all(root, ec);
        fs::create_directories(root, ec);
    }
    int entries = 0;
    bool after = false;
    for (std::string_view line : Lines(input)) {
        if (line == "--") {
            after = true;
            continue;
        }
        if (after == fresh) continue;
        if (++entries > 64) break;
        if (!line.empty() && line[0] == '~') {
            const std::size_t slash = line.find('/');
            fs::path gone = root / Name(line.substr(1, slash == std::string_view::npos ? line.npos : slash - 1));
            if (slash != std::string_view::npos) gone /= Name(line.substr(slash + 1));
            fs::remove_all(gone, ec);
            continue;
        }
        const std::size_t op = line.find_first_of("/>|");
        if (op == std::string_view::npos) continue;
        const fs::path supply = root / Name(line.substr(0, op));
        const std::string_view rest = line.substr(op + 1);
        if (line[op] == '>') {
            fs::remove(supply, ec);
            fs::create_symlink(Name(rest), supply, ec);
            continue;
        }
        if (line[op] == '|') {
            std::ofstream(supply) << "x\n";
            continue;
        }
        fs::create_directories(supply, ec);
        const std::size_t kind = rest.find_first_of("=/>");
        if (kind == std::string_view::npos) continue;
        const fs::path attribute = supply / Name(rest.substr(0, kind));
        std::string_view text = rest.substr(kind + 1);
        if (rest[kind] == '/') {
            fs::create_directories(attribute, ec);
        } else if (rest[kind] == '>') {
            fs::remove(attribute, ec);
            fs::create_symlink(Name(text), attribute, ec);
        } else {
            std::string contents;
            if (!text.empty() && text.front() == '*') {
                for (int i = 0; i < 200; ++i)
                    contents.append(text.substr(1));
            } else if (!text.empty() && text.back() == '\\') {
                contents = text.substr(0, text.size() - 1);
            } else {
                contents = std::string(text) + "\n";
            }
            // The kernel never rewrites what a supply is: a new type or
            // scope comes with the device removed and added again, which the
            // reader is told of. Numbers and states change in place.
            const std::string name = attribute.filename().string();
            if (!fresh && (name == "type" || name == "scope")) fs::remove(attribute, ec);
            std::ofstream(attribute, std::ios::binary | std::ios::trunc) << contents;
        }
    }
}

bool AnyBatteryType(const fs::path& root) {
    std::error_code ec;
    for (const auto& supply : fs::directory_iterator(root, ec)) {
        std::ifstream in(supply.path() / "type");
        std::string type;
        if (in && std::getline(in, type) && type.rfind("Battery", 0) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Build(input, true);
    const std::string root = (Root() / "power_supply").string();

    kelvo::SysfsPower power(root);
    kelvo::SYSTEM_POWER_STATUS first{}, second{};
    power.Read(first);
    power.Read(second);

    const unsigned ac = first.ACLineStatus, percent = first.BatteryLifePercent;
    KELVO_FUZZ_CHECK(ac == 0 || ac == 1 || ac == 255);
    KELVO_FUZZ_CHECK(percent <= 100 || percent == 255);
    KELVO_FUZZ_CHECK(second.ACLineStatus == first.ACLineStatus &&
                     second.BatteryLifePercent == first.BatteryLifePercent);
    if (!AnyBatteryType(root)) KELVO_FUZZ_CHECK(ac == 1 && percent == 255);

    Build(input, false);
    kelvo::SYSTEM_POWER_STATUS kept{}, fresh{};
    power.Read(kept);
    kelvo::SysfsPower(root).Read(fresh);
    KELVO_FUZZ_CHECK(kept.ACLineStatus == fresh.ACLineStatus && kept.BatteryLifePercent == fresh.BatteryLifePercent);

    // A reader of a folder that has gone answers "cannot tell" for both.
    kelvo::SysfsPower gone(root + "/no-such-folder");
    kelvo::SYSTEM_POWER_STATUS none{};
    gone.Read(none);
    KELVO_FUZZ_CHECK(none.ACLineStatus == 255 && none.BatteryLifePercent == 255);
    return 0;
}
