// The per-user settings, one entry each: the key in the store, how its text
// reads, the field of the monitor state it fills, its absent-key value,
// kelvo-replay's option for it, and the frame of options the settings
// dialog shows for it. ReadSettings and SaveSettings walk the entries in
// order, kelvo-replay makes an option of each, frmConfig a frame of each:
// a new setting is one more entry here (and its field in MonitorState).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/monitor_state.h"
#include "platform/form_geometry.h"

namespace kelvo {

// The settings store's section for all of them, under the executable's
// base name.
inline constexpr const char* kSettingsSection = "BATTERY";

enum class SettingKind {
    Number,   // a 16-bit whole number, stored in plain decimal
    Boolean,  // -1 or 0, stored as True or False
};

// One option button of the settings dialog.
struct SettingChoice {
    const char* name = "";     // optStep1, ...
    const char* caption = "";  // "1%", ...
    TwipsRect place{};         // inside its frame
    std::int16_t value = 0;    // what the field becomes when it is selected
};

struct Setting {
    const char* key;  // in the store
    SettingKind kind;
    std::int16_t MonitorState::*field;
    std::int16_t absent;  // when the key is absent or its text does not convert
    const char* option;   // kelvo-replay's --option
    // The dialog's frame: its name, its caption with the access key, its
    // place, and its options in tab order. The last option is the
    // fall-back: it is selected for any value the others do not stand for.
    const char* frame;
    const char* caption;
    TwipsRect place;
    int choiceCount;
    std::array<SettingChoice, 3> choices;
};

// Places of the options inside their frames.
namespace setting_places {
inline constexpr TwipsRect kLeft{120, 240, 615, 255};
inline constexpr TwipsRect kMiddle{720, 240, 615, 255};
inline constexpr TwipsRect kRight{1320, 240, 615, 255};
inline constexpr TwipsRect kOn{120, 240, 735, 255};
inline constexpr TwipsRect kOff{840, 240, 855, 255};
}  // namespace setting_places

// In the order they are read, saved and tabbed through.
inline constexpr auto kSettings = std::to_array<Setting>({
    {"Step",
     SettingKind::Number,
     &MonitorState::Step,
     1,
     "step",
     "fraStep",
     "電池残量刻み(&S)",
     {120, 120, 2055, 615},
     3,
     {{{"optStep1", "1%", setting_places::kLeft, 1},
       {"optStep3", "3%", setting_places::kMiddle, 3},
       {"optStep5", "5%", setting_places::kRight, 5}}}},
    {"Count",
     SettingKind::Number,
     &MonitorState::Count,
     7,
     "count",
     "fraCount",
     "サンプル数(&T)",
     {120, 840, 2055, 615},
     3,
     {{{"optCount7", "7pt", setting_places::kLeft, 7},
       {"optCount5", "5pt", setting_places::kMiddle, 5},
       {"optCount3", "3pt", setting_places::kRight, 3}}}},
    {"Reserve",
     SettingKind::Number,
     &MonitorState::Reserve,
     0,
     "reserve",
     "fraReserve",
     "最終電池残量(&U)",
     {120, 1560, 2055, 615},
     3,
     {{{"optReserve0", "0%", setting_places::kLeft, 0},
       {"optReserve5", "5%", setting_places::kMiddle, 5},
       {"optReserve10", "10%", setting_places::kRight, 10}}}},
    {"Talk",
     SettingKind::Boolean,
     &MonitorState::Talk,
     kFalse,
     "talk",
     "fraTalk",
     "音声通知(&V)",
     {2280, 120, 1815, 615},
     2,
     {{{"optTalkOn", "する", setting_places::kOn, kTrue}, {"optTalkOff", "しない", setting_places::kOff, kFalse}, {}}}},
    {"Window",
     SettingKind::Boolean,
     &MonitorState::Window,
     kFalse,
     "window",
     "fraWindow",
     "警告表示(&W)",
     {2280, 840, 1815, 615},
     2,
     {{{"optWindowOn", "する", setting_places::kOn, kTrue},
       {"optWindowOff", "しない", setting_places::kOff, kFalse},
       {}}}},
});
inline constexpr std::size_t kSettingCount = kSettings.size();

// All option buttons of the dialog together.
inline constexpr std::size_t kSettingChoiceCount = [] {
    std::size_t n = 0;
    for (const Setting& s : kSettings)
        n += static_cast<std::size_t>(s.choiceCount);
    return n;
}();

// The index of a setting by its key; a key that is not in the table does
// not compile.
consteval std::size_t SettingIndex(std::string_view key) {
    for (std::size_t i = 0; i < kSettingCount; ++i)
        if (key == kSettings[i].key) return i;
    throw "no such setting";
}

// One value for each setting, in table order.
using SettingValues = std::array<std::int16_t, kSettingCount>;

constexpr SettingValues AbsentSettingValues() {
    SettingValues values{};
    for (std::size_t i = 0; i < kSettingCount; ++i)
        values[i] = kSettings[i].absent;
    return values;
}

}  // namespace kelvo
