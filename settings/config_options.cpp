/*
 * Converts between the monitor's fields and option indexes by walking the settings table, and
 * carries out the dialog's update. UpdateSettings writes the fields, saves them, and unloads the
 * form only if the save raised no error.
 */
#include "settings/config_options.h"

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
    // The state changes before the save, so the new values stay in effect even when storing fails.
    ApplySelection(selection, engine.state);
    // Cleared first, so that a number found afterwards comes from this save.
    engine.platform.errors.Clear();
    SaveSettings(engine);
    if (engine.platform.errors.Number != 0) {
        // Not stored: the values would be gone at the next start. The
        // dialog stays open, so the user can try again or go back.
        engine.platform.errors.Clear();
        engine.platform.MsgBox(kSettingsNotSaved, kStyleStop, "Kelvo");
        return;
    }
    engine.platform.UnloadForm(FormId::frmConfig);
}

}  // namespace kelvo
