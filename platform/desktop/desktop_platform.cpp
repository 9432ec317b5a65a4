/*
 * Carries out the platform calls of the program on a Qt desktop, with X11 used for foreign windows
 * when it is available. Forms are known to callers by FormId or by window handle, and HandleOf and
 * FormOfWindow translate between the two for the foreground calls and the tray. Loading and
 * unloading go through the form registry, with the alerts told of each change. Failures of sounds
 * and forms are raised in the shared errors object instead of being returned.
 */
#include "platform/desktop/desktop_platform.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/desktop/termination.h"
#include "platform/desktop/tray_area.h"
#include "platform/desktop/tray_pictures.h"
#include "platform/desktop/x11_foreground.h"
#include "platform/form_geometry.h"
#include "platform/linux/local_clock.h"
#include "platform/pictures.h"
#include "platform/qt/help_window.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/screen_metrics.h"

#ifndef KELVO_VERSION_MAJOR
#error "the build names the version (KELVO_VERSION_MAJOR, _MINOR, _REVISION)"
#endif

namespace kelvo {

namespace {

// The loaded form whose window satisfies `match`, or nullptr.
template <class Match>
std::optional<FormId> FindForm(const FormRegistry& forms, Match match) {
    // Goes through the ids in order and skips forms that are not loaded, so match can use its form
    // freely and the lowest matching id wins.
    for (int i = 0; i < kFormCount; ++i) {
        const FormId form = static_cast<FormId>(i);
        if (DesktopForm* f = forms.Form(form); f != nullptr && match(form, *f)) return form;
    }
    return std::nullopt;
}

}  // namespace

std::string ExecutableBaseName() {
    char exe[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length; a failure
    // gives -1 and the name falls back to "kelvo".
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("kelvo");
    std::size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    // Cuts the last extension: "/opt/kelvo.bin" gives "kelvo". A dot in first place is kept, as
    // cutting there would leave an empty name.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base.empty() ? std::string("kelvo") : base;
}

// The parameter is moved from at once, so the later initialisers read options_. Members are
// initialised in the order of their declaration, so options_ must be declared before power_,
// sound_ and settings_.
DesktopPlatform::DesktopPlatform(CodePage ansi, DesktopOptions options)
    : Platform(ansi),
      options_(std::move(options)),
      // The reader belongs to the worker's thread alone, and goes with it.
      power_([reader = std::make_shared<SysfsPower>(options_.powerSupplyRoot)](SYSTEM_POWER_STATUS& status) {
          reader->Read(status);
      }),
      sound_("Kelvo", options_.dataSearch),
      settings_(options_.settingsDirectory, errors, SettingsStore::TellStandardError) {
    app_.exeName = ExecutableBaseName();
    app_.title = "Kelvo";
    app_.helpFile = "KELVO.HLP";
    app_.major = KELVO_VERSION_MAJOR;
    app_.minor = KELVO_VERSION_MINOR;
    app_.revision = KELVO_VERSION_REVISION;
    app_.legalCopyright = KELVO_LEGAL_COPYRIGHT;

    // Must come before the window icon is set, because ApplicationIcon reads it from pictures_.
    pictures_ = std::make_unique<TrayPictures>();
    forms_.SetWindowIcon(ApplicationIcon());
    tray_ = std::make_unique<TrayArea>(ansiCodePage, [this](HWND window, std::uint32_t callback, std::uint32_t mouse) {
        TrayCallback(window, callback, mouse);
    });
    help_ = std::make_unique<HelpWindow>();
    x11_ = std::make_unique<X11Foreground>();
}

DesktopPlatform::~DesktopPlatform() = default;

const QIcon& DesktopPlatform::ApplicationIcon() const { return pictures_->Icon(kPictureApplication); }

void DesktopPlatform::GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) { power_.Read(status); }

// Starts again near 0 at midnight, so a difference taken across midnight is negative. Late in the
// day a float steps by 1/128 second, and 86399.999 rounds up to 86400.
float DesktopPlatform::Timer() { return static_cast<float>(SecondsSinceLocalMidnight()); }

void DesktopPlatform::Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) {
    tray_->Notify(message, data);
}

void DesktopPlatform::PlaySoundA(std::string_view ansiName) {
    // A chime played in place of the file still raises "file not found", so the caller learns that
    // its own sound was not heard.
    switch (sound_.Play(FromAnsi(ansiName, ansiCodePage))) {
        case SoundOutcome::PlayedFile: break;
        case SoundOutcome::PlayedChime: errors.Raise(err::kFileNotFound); break;
        case SoundOutcome::NoServer:
        case SoundOutcome::GaveUp: errors.Raise(err::kDeviceIO); break;
    }
}

void DesktopPlatform::WinHelpA(HWND, std::string_view helpFile, std::uint32_t command, std::uint32_t) {
    const std::string name = FromAnsi(helpFile, ansiCodePage);
    if (command == HELP_QUIT) {
        help_->Quit();
    } else if (command == HELP_CONTENTS) {
        help_->ShowContents(FindDataFile(name, options_.dataSearch), name);
    }
}

DesktopForm* DesktopPlatform::FormOfWindow(HWND window) const {
    if (window == 0) return nullptr;
    const auto form = FindForm(forms_, [&](FormId id, DesktopForm&) { return HandleOf(id) == window; });
    return form ? Form(*form) : nullptr;
}

HWND DesktopPlatform::GetForegroundWindow() {
    if (x11_->Available()) return x11_->ActiveWindow();
    // Elsewhere only our own windows can be named.
    QWidget* active = QApplication::activeWindow();
    // With no active window, or one that is not a form, nothing matches and the answer is 0.
    const auto form = FindForm(forms_, [&](FormId, DesktopForm& f) { return &f.Window() == active; });
    return form ? HandleOf(*form) : 0;
}

void DesktopPlatform::SetForegroundWindow(HWND window) {
    if (DesktopForm* form = FormOfWindow(window)) {
        form->Window().activateWindow();
        // On X11 the request goes on to x11_ as well, even for a form of our own. Without X11, a
        // handle that belongs to no form is ignored.
        if (!x11_->Available()) return;
    }
    if (x11_->Available()) x11_->Activate(window);
}

void DesktopPlatform::BringWindowToTop(HWND window) {
    if (DesktopForm* form = FormOfWindow(window)) {
        form->Window().raise();
        if (!x11_->Available()) return;
    }
    if (x11_->Available()) x11_->Raise(window);
}

int DesktopPlatform::MsgBox(std::string_view prompt, int style, std::string_view title) {
    // When this hook is set, no box appears and its result stands for the button pressed.
    if (answerMessageBox) return answerMessageBox(prompt, style, title);
    return ShowMessageBox(Utf8(prompt), style, Utf8(title), ApplicationIcon());
}

void DesktopPlatform::LoadForm(FormId form) {
    // The alerts hear of a load before it happens, and not at all for a form that is loaded
    // already. They are therefore told even when the load then fails.
    if (!Form(form)) alerts_.Loading(*this, form);
    if (forms_.Load(form) == FormRegistry::LoadResult::CannotMake) errors.Raise(err::kOutOfMemory);
}

void DesktopPlatform::ShowForm(FormId form, int modal) {
    if (!Form(form)) alerts_.Loading(*this, form);
    if (!forms_.Show(form, modal != 0)) errors.Raise(err::kOutOfMemory);
}

void DesktopPlatform::HideForm(FormId form) { forms_.Hide(form); }

void DesktopPlatform::UnloadForm(FormId form) { UnloadWithReason(form, kUnloadReasonFormCode); }

void DesktopPlatform::UnloadWithReason(FormId form, int reason) {
    if (!Form(form)) return;
    forms_.Unload(form, reason);
    // Asked again after the unload, since the form may still be there; the alerts hear of it only
    // once it is gone.
    if (!Form(form)) alerts_.Unloaded(*this, form);
}

bool DesktopPlatform::IsFormLoaded(FormId form) { return Form(form) != nullptr; }

HWND DesktopPlatform::FormHandle(FormId form) { return HandleOf(form); }

HWND DesktopPlatform::HandleOf(FormId form) const {
    DesktopForm* f = Form(form);
    // Qt's winId creates the native window if there is none yet, so a form has a handle before it
    // is first shown.
    if (!f) return 0;
    // The X window id on X11, so handles mean the same to every program;
    // elsewhere a number of our own.
    if (x11_->Available()) return static_cast<HWND>(f->Window().winId());
    // The 1 added keeps the first form's handle from being 0, which stands for no window.
    return static_cast<HWND>(static_cast<std::size_t>(form) + 1);
}

void DesktopPlatform::EndProgram() {
    // With this hook set, EndProgram returns to its caller, so code after the call still runs.
    if (options_.endProgram) {
        options_.endProgram();
        return;
    }
    // _Exit flushes no stdio buffers and runs no destructors or atexit handlers, so output still
    // waiting is written here.
    std::fflush(nullptr);
    // A thread stuck in the kernel (a power reading that never returns)
    // would keep the connections, and with them the icons, past the end.
    DropConnections();
    std::_Exit(0);
}

void DesktopPlatform::SessionEnding() { forms_.QueryUnloadAll(kUnloadReasonSystemShutdown); }

// The forms open on the monitor of the tray icons (SetFormAnchor).
ScreenMetrics DesktopPlatform::Screen() { return FormScreenMetrics(); }

std::string DesktopPlatform::GetSetting(std::string_view app, std::string_view section, std::string_view key,
                                        std::string_view absent) {
    return settings_.Get(app, section, key, absent);
}

void DesktopPlatform::SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                                  std::string_view value) {
    settings_.Save(app, section, key, value);
}

void DesktopPlatform::SaveSettingGroup(std::string_view app, std::string_view section,
                                       std::span<const IniEntry> entries) {
    settings_.Save(app, section, entries);
}

void DesktopPlatform::TrayCallback(HWND window, std::uint32_t callbackMessage, std::uint32_t mouseMessage) {
    // The callback message reaches the window as its mouse-move event with
    // the mouse message in X, in twips.
    if (callbackMessage != WM_MOUSEMOVE) return;
    // The form is looked up at each callback, so one that arrives after its form was unloaded is
    // dropped.
    DesktopForm* form = FormOfWindow(window);
    if (!form) return;
    form->MouseMove(0, 0, TrayMessageToTwips(mouseMessage, Screen().twipsPerPixelX), 0.0f);
}

}  // namespace kelvo
