// The settings dialog's option groups as data: each frame, its options with
// the value each stands for, and the field of the monitor state it sets.
// Selecting options from the fields and the fields from the options needs
// no toolkit, so it lives here; the dialog only shows these groups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/monitor_state.h"
#include "platform/form_geometry.h"

namespace kelvo {

struct Engine;

struct ConfigOption {
    const char* name = "";     // optStep1, ...
    const char* caption = "";  // "1%", ...
    TwipsRect place{};         // inside its frame
    std::int16_t value = 0;    // what the field becomes when it is selected
};

struct ConfigGroup {
    const char* name;     // fraStep, ...
    const char* caption;  // with its access key
    TwipsRect place;
    std::int16_t MonitorState::*field;
    int optionCount;
    // The last option is the fall-back: it is selected for any value the
    // others do not stand for.
    std::array<ConfigOption, 3> options;
};

struct ConfigButton {
    const char* name;
    const char* caption;
    TwipsRect place;
};

inline constexpr const char* kConfigCaption = "Kelvo設定";
inline constexpr double kConfigClientWidth = 4215;
inline constexpr double kConfigClientHeight = 2295;
inline constexpr ConfigButton kConfigUpdate{"cmdUpdate", "設定更新", {2280, 1680, 975, 375}};  // default
inline constexpr ConfigButton kConfigClose{"cmdClose", "戻る", {3480, 1680, 615, 375}};        // cancel

namespace config_places {
inline constexpr TwipsRect kLeft{120, 240, 615, 255};
inline constexpr TwipsRect kMiddle{720, 240, 615, 255};
inline constexpr TwipsRect kRight{1320, 240, 615, 255};
inline constexpr TwipsRect kOn{120, 240, 735, 255};
inline constexpr TwipsRect kOff{840, 240, 855, 255};
}  // namespace config_places

// In tab order: the two buttons come first, then these groups' options.
inline constexpr std::array<ConfigGroup, 5> kConfigGroups{{
    {"fraStep", "電池残量刻み(&S)", {120, 120, 2055, 615}, &MonitorState::Step, 3,
     {{{"optStep1", "1%", config_places::kLeft, 1},
       {"optStep3", "3%", config_places::kMiddle, 3},
       {"optStep5", "5%", config_places::kRight, 5}}}},
    {"fraCount", "サンプル数(&T)", {120, 840, 2055, 615}, &MonitorState::Count, 3,
     {{{"optCount7", "7pt", config_places::kLeft, 7},
       {"optCount5", "5pt", config_places::kMiddle, 5},
       {"optCount3", "3pt", config_places::kRight, 3}}}},
    {"fraReserve", "最終電池残量(&U)", {120, 1560, 2055, 615}, &MonitorState::Reserve, 3,
     {{{"optReserve0", "0%", config_places::kLeft, 0},
       {"optReserve5", "5%", config_places::kMiddle, 5},
       {"optReserve10", "10%", config_places::kRight, 10}}}},
    {"fraTalk", "音声通知(&V)", {2280, 120, 1815, 615}, &MonitorState::Talk, 2,
     {{{"optTalkOn", "する", config_places::kOn, kTrue}, {"optTalkOff", "しない", config_places::kOff, kFalse}, {}}}},
    {"fraWindow", "警告表示(&W)", {2280, 840, 1815, 615}, &MonitorState::Window, 2,
     {{{"optWindowOn", "する", config_places::kOn, kTrue},
       {"optWindowOff", "しない", config_places::kOff, kFalse},
       {}}}},
}};
inline constexpr std::size_t kConfigGroupCount = kConfigGroups.size();

inline constexpr std::size_t kConfigOptionCount = [] {
    std::size_t n = 0;
    for (const ConfigGroup& g : kConfigGroups) n += static_cast<std::size_t>(g.optionCount);
    return n;
}();

// The selected option of each group, by index into its options.
using ConfigSelection = std::array<int, kConfigGroupCount>;

ConfigSelection SelectionFromState(const MonitorState& state);
// An index outside the group's options counts as its last option, as the
// dialog's "else" does.
void ApplySelection(const ConfigSelection& selection, MonitorState& state);

// cmdUpdate: the fields from the options, saved, the dialog unloaded.
// Nothing is recomputed: the monitor uses the values where it next reads them.
void UpdateSettings(Engine& engine, const ConfigSelection& selection);

}  // namespace kelvo
