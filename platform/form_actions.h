// What a form's window needs from the program and hands back to it. The
// desktop's forms are thin views over this: in the UI process the actions
// go over the socket to the resident program, in the dialog tests they run
// here with the engine, and both end in the same Qt-free form logic the
// Win32 forms call.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "settings/config_options.h"

namespace kelvo {

struct Engine;
struct MonitorState;

// What the dialogs show as they load.
struct FormValues {
    std::string logFile;  // frmStart
    std::string logMemo;
    ConfigSelection options{};  // frmConfig
};
FormValues FormValuesOf(const MonitorState& state);

class FormActions {
public:
    virtual ~FormActions() = default;
    virtual ScreenMetrics Screen() = 0;
    virtual FormValues Values() = 0;
    // An alert window shows itself as it loads.
    virtual void Show(FormId form) = 0;
    // frmStart's Start, with the texts as typed.
    virtual void Start(std::string_view file, std::string_view memo) = 0;
    // frmConfig's Update, with the options selected.
    virtual void Update(const ConfigSelection& selection) = 0;
    // A button or the close box: the form is to be unloaded.
    virtual void Close(FormId form) = 0;
    // An alert window's Timeup: it comes to the front.
    virtual void Raise(FormId form) = 0;
};

// The actions run with the engine, in the program that holds it.
class EngineFormActions final : public FormActions {
public:
    explicit EngineFormActions(Engine& engine) : engine_(engine) {}
    ScreenMetrics Screen() override;
    FormValues Values() override;
    void Show(FormId form) override;
    void Start(std::string_view file, std::string_view memo) override;
    void Update(const ConfigSelection& selection) override;
    void Close(FormId form) override;
    void Raise(FormId form) override;

private:
    Engine& engine_;
};

// The alert windows' foreground: the window that had it is taken as one
// loads, before it shows, and given it back as it unloads, however it was
// closed.
class AlertForegrounds {
public:
    void Loading(Platform& platform, FormId form);
    void Unloaded(Platform& platform, FormId form);
    HWND PrevWindow(FormId form) const { return prev_[static_cast<std::size_t>(form)]; }

private:
    HWND prev_[kFormCount] = {};
};

}  // namespace kelvo
