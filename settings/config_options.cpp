#include "settings/config_options.h"

#include "core/monitor.h"
#include "settings/settings.h"

namespace kelvo {

ConfigSelection SelectionFromState(const MonitorState& state) {
    ConfigSelection selection{};
    for (std::size_t g = 0; g < kConfigGroupCount; ++g) {
        const ConfigGroup& group = kConfigGroups[g];
        const std::int16_t value = state.*group.field;
        int chosen = group.optionCount - 1;
        for (int o = 0; o < group.optionCount - 1; ++o) {
            if (group.options[static_cast<std::size_t>(o)].value == value) {
                chosen = o;
                break;
            }
        }
        selection[g] = chosen;
    }
    return selection;
}

void ApplySelection(const ConfigSelection& selection, MonitorState& state) {
    for (std::size_t g = 0; g < kConfigGroupCount; ++g) {
        const ConfigGroup& group = kConfigGroups[g];
        int chosen = selection[g];
        if (chosen < 0 || chosen >= group.optionCount) chosen = group.optionCount - 1;
        state.*group.field = group.options[static_cast<std::size_t>(chosen)].value;
    }
}

void UpdateSettings(Engine& engine, const ConfigSelection& selection) {
    ApplySelection(selection, engine.state);
    SaveSettings(engine);
    engine.platform.UnloadForm(FormId::frmConfig);
}

}  // namespace kelvo
