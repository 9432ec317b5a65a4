// The settings dialog as data: its caption, size and buttons; its frames of
// options are the settings table's. Selecting options from the fields and
// the fields from the options needs no toolkit, so it lives here; the
// dialog only shows them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/form_geometry.h"
#include "settings/settings_data.h"

namespace kelvo {

struct Engine;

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

// The groups of options are the settings' frames (settings/settings_data.h);
// in tab order the two buttons come first, then the frames' options.

// The selected option of each group, by index into its options.
using ConfigSelection = std::array<int, kSettingCount>;

ConfigSelection SelectionFromState(const MonitorState& state);
// An index outside the group's options counts as its last option, as the
// dialog's "else" does.
void ApplySelection(const ConfigSelection& selection, MonitorState& state);

// The message when the store cannot be written (style 16).
inline constexpr const char* kSettingsNotSaved = "設定を保存できません";

// cmdUpdate: the fields from the options, saved, the dialog unloaded; when
// the store cannot be written, a message says so, the fields keep the
// values they had, and the dialog stays with its options as chosen.
// Nothing is recomputed: the monitor uses the values where it next reads them.
void UpdateSettings(Engine& engine, const ConfigSelection& selection);

}  // namespace kelvo
