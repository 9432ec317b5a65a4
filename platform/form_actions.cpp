/*
 * Passes what a form's window asks for on to the engine, its platform or the shared form logic,
 * and remembers which window was in front before an alert so it can be put back.
 */
#include "platform/form_actions.h"

#include "core/monitor.h"
#include "log/log_commands.h"
#include "warn/warning_table.h"

namespace kelvo {

FormValues FormValuesOf(const MonitorState& state) {
    return FormValues{state.LogFile, state.LogMemo, SelectionFromState(state)};
}

ScreenMetrics EngineFormActions::Screen() { return engine_.platform.Screen(); }

FormValues EngineFormActions::Values() { return FormValuesOf(engine_.state); }

void EngineFormActions::Show(FormId form) { engine_.platform.ShowForm(form, 0); }

void EngineFormActions::Start(std::string_view file, std::string_view memo) { StartFromDialog(engine_, file, memo); }

void EngineFormActions::Update(const ConfigSelection& selection) { UpdateSettings(engine_, selection); }

void EngineFormActions::Close(FormId form) { engine_.platform.UnloadForm(form); }

void EngineFormActions::Raise(FormId form) {
    Platform& p = engine_.platform;
    const HWND self = p.FormHandle(form);
    p.SetForegroundWindow(self);
    p.BringWindowToTop(self);
}

void AlertForegrounds::Loading(Platform& platform, FormId form) {
    // Forms without a warning are skipped here and in Unloaded alike, so both use the same slots
    // of prev_.
    if (WarningOf(form) == nullptr) return;
    prev_[static_cast<std::size_t>(form)] = platform.GetForegroundWindow();
}

void AlertForegrounds::Unloaded(Platform& platform, FormId form) {
    if (WarningOf(form) == nullptr) return;
    // Relies on an earlier Loading for this form; without one the slot still holds its initial
    // zero value.
    platform.SetForegroundWindow(prev_[static_cast<std::size_t>(form)]);
}

}  // namespace kelvo
