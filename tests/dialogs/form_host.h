// A recording platform that also hosts real forms, the way the desktop
// platform does: a factory per form, Load when loaded, Unload then hide when
// unloaded, the object deleted once control is back in the event loop.
// Message boxes are answered from the recording platform's queue, never
// shown; a hook runs inside each one.
#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "core/monitor.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/recording/recording_platform.h"

namespace kelvo::test {

class FormHost final : public RecordingPlatform {
public:
    FormHost();
    ~FormHost() override;

    void RegisterForm(FormId form, FormFactory factory);
    DesktopForm* Form(FormId form) const { return forms_[Index(form)].get(); }
    template <class T>
    T* FormAs(FormId form) const {
        return dynamic_cast<T*>(Form(form));
    }
    // How often each form's Load ran.
    int Loads(FormId form) const { return loads_[Index(form)]; }

    // Runs inside every message box, before it is answered.
    std::function<void(const std::string& prompt, int style)> duringMessageBox;

    // Screen(): the desktop's own primary screen instead of `screen`.
    bool realScreen = false;

    // Deletes the forms unloaded so far (the event loop would, later).
    void DeleteUnloaded() { unloaded_.clear(); }

    void LoadForm(FormId form) override;
    void ShowForm(FormId form, int modal) override;
    void HideForm(FormId form) override;
    void UnloadForm(FormId form) override;
    bool IsFormLoaded(FormId form) override { return Form(form) != nullptr; }
    ScreenMetrics Screen() override;
    int MsgBox(std::string_view prompt, int style, std::string_view title) override;

private:
    static std::size_t Index(FormId form) { return static_cast<std::size_t>(form); }

    std::array<FormFactory, kFormCount> factories_;
    std::array<std::unique_ptr<DesktopForm>, kFormCount> forms_;
    std::array<int, kFormCount> loads_{};
    std::vector<std::unique_ptr<DesktopForm>> unloaded_;
    QObject context_;  // queued deletions die with the host
};

// A host, an engine on it, and every dialog form registered.
struct DialogProgram {
    FormHost host;
    Engine engine{host};
    DialogProgram();
};

// Expected pixels of a place in twips at the host's scale.
int Px(double twips, double twipsPerPixel);

}  // namespace kelvo::test
