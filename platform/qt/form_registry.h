// The forms of a desktop run: a factory per form, each form made when it is
// loaded and deleted after it is unloaded. Loading a loaded form changes
// nothing; showing an unloaded one loads it first; a modal show returns when
// the form is hidden or unloaded. A form may unload itself (or another)
// from any of its own events: the registry checks again after each event it
// runs, and deletes unloaded forms only once control is back in the event
// loop.
#pragma once

#include <QIcon>
#include <QObject>

#include <array>
#include <memory>
#include <vector>

#include "platform/qt/desktop_form.h"

namespace kelvo {

class FormRegistry {
public:
    FormRegistry() = default;
    ~FormRegistry();
    FormRegistry(const FormRegistry&) = delete;
    FormRegistry& operator=(const FormRegistry&) = delete;

    void Register(FormId form, FormFactory factory);
    // Every window gets this icon as it loads.
    void SetWindowIcon(const QIcon& icon) { windowIcon_ = icon; }

    // The loaded form, or nullptr.
    DesktopForm* Form(FormId form) const { return slots_[Index(form)].form.get(); }
    // How often the form has been made and its Load run.
    int Loads(FormId form) const { return slots_[Index(form)].loads; }

    enum class LoadResult { Loaded, AlreadyLoaded, CannotMake };
    // A form without a factory, or whose factory makes nothing, cannot be
    // made; the first time, that is said on stderr.
    LoadResult Load(FormId form);
    // Loads the form first when needed; false when it cannot be made.
    bool Show(FormId form, bool modal);
    void Hide(FormId form);
    void Unload(FormId form, int reason);
    // Every loaded form hears QueryUnload (the session ending).
    void QueryUnloadAll(int reason);

    // Deletes the forms unloaded so far (the event loop does it otherwise).
    void DeleteUnloaded() { unloaded_.clear(); }

private:
    struct Slot {
        FormFactory factory;
        std::unique_ptr<DesktopForm> form;
        int loads = 0;
        bool reportedMissing = false;
    };
    static std::size_t Index(FormId form) { return static_cast<std::size_t>(form); }

    std::array<Slot, kFormCount> slots_;
    QIcon windowIcon_;
    // Forms unloaded from within their own events, deleted once those return.
    std::vector<std::unique_ptr<DesktopForm>> unloaded_;
    QObject context_;  // queued deletions die with the registry
};

}  // namespace kelvo
