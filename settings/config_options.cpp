#include "settings/config_options.h"

#include <array>

#include "core/monitor.h"
#include "settings/settings.h"

namespace kelvo {

ConfigSelection SelectionFromState(const MonitorState& state) {
    ConfigSelection selection{};
    for (std::size_t g = 0; g < kSettingCount; ++g) {
        const Setting& group = kSettings[g];
        const std::int16_t value = state.*group.field;
        // The last option is assumed and the loop tries only the others. A Step of 3 selects index
        // 1; a Step of 2 matches nothing and selects index 2, so an update would then store 5.
        int chosen = group.choiceCount - 1;
        for (int o = 0; o < group.choiceCount - 1; ++o) {
            if (group.choices[static_cast<std::size_t>(o)].value == value) {
                chosen = o;
                break;
            }
        }
        selection[g] = chosen;
    }
    return selection;
}

void ApplySelection(const ConfigSelection& selection, MonitorState& state) {
    for (std::size_t g = 0; g < kSettingCount; ++g) {
        const Setting& group = kSettings[g];
        int chosen = selection[g];
        if (chosen < 0 || chosen >= group.choiceCount) chosen = group.choiceCount - 1;
        state.*group.field = group.choices[static_cast<std::size_t>(chosen)].value;
    }
}

void UpdateSettings(Engine& engine, const ConfigSelection& selection) {
    MonitorState& state = engine.state;
    std::array<std::int16_t, kSettingCount> before{};
    for (std::size_t g = 0; g < kSettingCount; ++g)
        before[g] = state.*kSettings[g].field;
    ApplySelection(selection, state);
    engine.platform.errors.Clear();
    SaveSettings(engine);
    if (engine.platform.errors.Number != 0) {
        // Not stored: in force they would be logged and saved later as if
        // confirmed, and gone at the next start. The values stay as they
        // were; the dialog stays open with the choices, to try again or go
        // back.
        for (std::size_t g = 0; g < kSettingCount; ++g)
            state.*kSettings[g].field = before[g];
        engine.platform.errors.Clear();
        engine.platform.MsgBox(kSettingsNotSaved, kStyleStop, "Kelvo");
        return;
    }
    engine.platform.UnloadForm(FormId::frmConfig);
}

}  // namespace kelvo
