// A recording platform that hosts the real forms in the desktop's own form
// registry: the calls are recorded, the forms made, loaded, shown and
// unloaded by the code users run. Message boxes are answered from the
// recording platform's queue, never shown.
#pragma once

#include <functional>
#include <string>

#include "core/monitor.h"
#include "platform/form_actions.h"
#include "platform/qt/form_registry.h"
#include "platform/recording/recording_platform.h"

namespace kelvo::test {

class FormHost final : public RecordingPlatform {
public:
    FormHost();

    void RegisterForm(FormId form, FormFactory factory) { forms.Register(form, std::move(factory)); }
    DesktopForm* Form(FormId form) const { return forms.Form(form); }
    template <class T>
    T* FormAs(FormId form) const {
        return dynamic_cast<T*>(Form(form));
    }
    // How often each form's Load ran.
    int Loads(FormId form) const { return forms.Loads(form); }

    // Screen(): the desktop's own screen for the forms (the monitor of the
    // anchor, else the primary one) instead of `screen`.
    bool realScreen = false;

    // Deletes the forms unloaded so far (the event loop would, later).
    void DeleteUnloaded() { forms.DeleteUnloaded(); }

    void LoadForm(FormId form) override;
    void ShowForm(FormId form, int modal) override;
    void HideForm(FormId form) override;
    void UnloadForm(FormId form) override;
    bool IsFormLoaded(FormId form) override { return Form(form) != nullptr; }
    ScreenMetrics Screen() override;

    FormRegistry forms;
    // The alert windows' foreground, taken and handed back as they load
    // and unload.
    AlertForegrounds alerts;
};

// A host, an engine on it, and every dialog form registered.
struct DialogProgram {
    FormHost host;
    Engine engine{host};
    EngineFormActions actions{engine};
    DialogProgram();
};

// Expected pixels of a place in twips at the host's scale.
int Px(double twips, double twipsPerPixel);

}  // namespace kelvo::test
