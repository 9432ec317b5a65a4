#include "platform/desktop/desktop_platform.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QScreen>
#include <QWidget>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/desktop/help_window.h"
#include "platform/desktop/local_clock.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/tray_area.h"
#include "platform/desktop/tray_pictures.h"
#include "platform/desktop/x11_foreground.h"
#include "platform/pictures.h"

#ifndef KELVO_VERSION_MAJOR
#error "the build names the version (KELVO_VERSION_MAJOR, _MINOR, _REVISION)"
#endif

namespace kelvo {

namespace {

constexpr double kTwipsPerInch = 1440.0;

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Ends a nested event loop when the window it waits for is hidden.
class HideWatcher final : public QObject {
public:
    explicit HideWatcher(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Destroy) loop_.quit();
        return QObject::eventFilter(watched, e);
    }

private:
    QEventLoop& loop_;
};

}  // namespace

std::string ExecutableBaseName() {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("kelvo");
    std::size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base.empty() ? std::string("kelvo") : base;
}

DesktopPlatform::DesktopPlatform(CodePage ansi, DesktopOptions options)
    : Platform(ansi),
      options_(std::move(options)),
      power_(options_.powerSupplyRoot),
      sound_("Kelvo", options_.dataSearch),
      ini_(options_.settingsDirectory) {
    app_.exeName = ExecutableBaseName();
    app_.title = "Kelvo";
    app_.helpFile = "KELVO.HLP";
    app_.major = KELVO_VERSION_MAJOR;
    app_.minor = KELVO_VERSION_MINOR;
    app_.revision = KELVO_VERSION_REVISION;
    app_.legalCopyright = KELVO_LEGAL_COPYRIGHT;

    pictures_ = std::make_unique<TrayPictures>();
    tray_ = std::make_unique<TrayArea>(
        *pictures_, ansiCodePage,
        [this](HWND window, std::uint32_t callback, std::uint32_t mouse) { TrayCallback(window, callback, mouse); });
    help_ = std::make_unique<HelpWindow>();
    x11_ = std::make_unique<X11Foreground>();
}

DesktopPlatform::~DesktopPlatform() = default;

const QIcon& DesktopPlatform::ApplicationIcon() const { return pictures_->Icon(kPictureApplication); }

void DesktopPlatform::RegisterForm(FormId form, FormFactory factory) {
    forms_[Index(form)].factory = std::move(factory);
}

DesktopForm* DesktopPlatform::Form(FormId form) const { return forms_[Index(form)].form.get(); }

void DesktopPlatform::GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) { power_.Read(status); }

float DesktopPlatform::Timer() { return static_cast<float>(SecondsSinceLocalMidnight()); }

void DesktopPlatform::Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) {
    tray_->Notify(message, data);
}

void DesktopPlatform::PlaySoundA(std::string_view ansiName) {
    switch (sound_.Play(FromAnsi(ansiName, ansiCodePage))) {
        case SoundOutcome::PlayedFile: break;
        case SoundOutcome::PlayedChime: errors.Raise(err::kFileNotFound); break;
        case SoundOutcome::NoServer: errors.Raise(err::kDeviceIO); break;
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
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (forms_[i].form && HandleOf(i) == window) return forms_[i].form.get();
    return nullptr;
}

HWND DesktopPlatform::GetForegroundWindow() {
    if (x11_->Available()) return x11_->ActiveWindow();
    // Elsewhere only our own windows can be named.
    QWidget* active = QApplication::activeWindow();
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (forms_[i].form && &forms_[i].form->Window() == active) return HandleOf(i);
    return 0;
}

void DesktopPlatform::SetForegroundWindow(HWND window) {
    if (DesktopForm* form = FormOfWindow(window)) {
        form->Window().activateWindow();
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
    if (answerMessageBox) return answerMessageBox(prompt, style, title);
    return ShowMessageBox(Utf8(prompt), style, Utf8(title), ApplicationIcon());
}

void DesktopPlatform::LoadForm(FormId form) {
    Slot& slot = forms_[Index(form)];
    if (slot.form) return;
    if (!slot.factory) {
        if (!slot.reportedMissing)
            std::fprintf(stderr, "kelvo: the form %s is not part of this build\n", FormName(form));
        slot.reportedMissing = true;
        errors.Raise(err::kOutOfMemory);
        return;
    }
    slot.form = slot.factory();
    if (!slot.form) {
        errors.Raise(err::kOutOfMemory);
        return;
    }
    slot.form->Window().setWindowIcon(ApplicationIcon());
    slot.form->Load();
}

void DesktopPlatform::ShowForm(FormId form, int modal) {
    LoadForm(form);
    DesktopForm* f = Form(form);
    if (!f) return;
    QWidget& w = f->Window();
    if (modal) w.setWindowModality(Qt::ApplicationModal);
    w.show();
    w.raise();
    if (!w.testAttribute(Qt::WA_ShowWithoutActivating)) w.activateWindow();
    if (modal) {
        // Modal: return when the form is hidden or unloaded.
        QEventLoop loop;
        HideWatcher watcher(loop);
        w.installEventFilter(&watcher);
        loop.exec();
        if (Form(form) == f) {
            w.removeEventFilter(&watcher);
            w.setWindowModality(Qt::NonModal);
        }
    }
}

void DesktopPlatform::HideForm(FormId form) {
    if (DesktopForm* f = Form(form)) f->Window().hide();
}

void DesktopPlatform::UnloadForm(FormId form) { UnloadWithReason(form, kUnloadReasonFormCode); }

void DesktopPlatform::UnloadWithReason(FormId form, int reason) {
    Slot& slot = forms_[Index(form)];
    if (!slot.form) return;
    slot.form->QueryUnload(reason);
    if (!slot.form) return;  // the query ended it already
    slot.form->Unload();
    if (!slot.form) return;
    slot.form->Window().hide();
    // The form may be unloading itself from one of its own events: delete
    // it once control is back in the event loop.
    unloaded_.push_back(std::move(slot.form));
    if (unloaded_.size() == 1)
        QMetaObject::invokeMethod(
            qApp, [this] { unloaded_.clear(); }, Qt::QueuedConnection);
}

bool DesktopPlatform::IsFormLoaded(FormId form) { return Form(form) != nullptr; }

HWND DesktopPlatform::FormHandle(FormId form) { return HandleOf(Index(form)); }

HWND DesktopPlatform::HandleOf(std::size_t index) const {
    const DesktopForm* f = forms_[index].form.get();
    if (!f) return 0;
    // The X window id on X11, so handles mean the same to every program;
    // elsewhere a number of our own.
    if (x11_->Available()) return static_cast<HWND>(const_cast<DesktopForm*>(f)->Window().winId());
    return static_cast<HWND>(index + 1);
}

void DesktopPlatform::EndProgram() {
    if (options_.endProgram) {
        options_.endProgram();
        return;
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

void DesktopPlatform::SessionEnding() {
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (forms_[i].form) forms_[i].form->QueryUnload(kUnloadReasonSystemShutdown);
}

ScreenMetrics DesktopPlatform::Screen() {
    ScreenMetrics m;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return m;
    const double dpiX = screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    m.twipsPerPixelX = kTwipsPerInch / dpiX;
    m.twipsPerPixelY = kTwipsPerInch / dpiY;
    const QRect g = screen->geometry();
    m.widthTwips = g.width() * m.twipsPerPixelX;
    m.heightTwips = g.height() * m.twipsPerPixelY;
    return m;
}

std::string DesktopPlatform::GetSetting(std::string_view app, std::string_view section,
                                        std::string_view key, std::string_view absent) {
    if (auto value = ini_.Read(app, section, key)) return *value;
    return std::string(absent);
}

void DesktopPlatform::SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                                  std::string_view value) {
    if (!ini_.Write(app, section, key, value)) {
        errors.Raise(err::kPermissionDenied);
        std::fprintf(stderr, "kelvo: the settings could not be saved to %s\n", ini_.PathFor(app).c_str());
    }
}

void DesktopPlatform::TrayCallback(HWND window, std::uint32_t callbackMessage, std::uint32_t mouseMessage) {
    // The callback message reaches the window as its mouse-move event with
    // the mouse message in X, in twips.
    if (callbackMessage != WM_MOUSEMOVE) return;
    DesktopForm* form = FormOfWindow(window);
    if (!form) return;
    form->MouseMove(0, 0, TrayMessageToTwips(mouseMessage, Screen().twipsPerPixelX), 0.0f);
}

}  // namespace kelvo
