// An engine on the recording platform, with helpers to feed ticks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/monitor.h"
#include "platform/recording/recording_platform.h"

namespace kelvo::testing {

class EngineTest : public ::testing::Test {
public:
    explicit EngineTest(CodePage cp = CodePage::Utf8) : platform(cp), engine(platform) {}

    // InitMonitor and DisplayIcon, as the main form's load does.
    void Start() {
        InitMonitor(engine);
        DisplayIcon(engine);
        platform.ClearRecords();
    }

    TickPath TickAt(float clock, std::uint8_t acLine, std::uint8_t percent) {
        platform.SetPower(acLine, percent);
        platform.SetClock(clock);
        Tick(engine, report);
        return report.path;
    }
    TickPath TickWith(std::uint8_t acLine, std::uint8_t percent) { return TickAt(nextClock_++, acLine, percent); }

    MonitorState& S() { return engine.state; }

    RecordingPlatform platform;
    Engine engine;
    TickReport report;

private:
    float nextClock_ = 1000;
};

// A scratch folder removed at the end of the test.
struct TempDir {
    TempDir() {
        // A fresh name made here, since not every system has mkdtemp.
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            const auto candidate = base / ("kelvo-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path = candidate.generic_string();
                return;
            }
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace kelvo::testing
