#include "form_host.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

#include "tray/dialog_forms.h"

namespace kelvo::test {

FormHost::FormHost() : RecordingPlatform(CodePage::Utf8) {}

FormHost::~FormHost() {
    unloaded_.clear();
    for (auto& form : forms_) form.reset();
}

void FormHost::RegisterForm(FormId form, FormFactory factory) { factories_[Index(form)] = std::move(factory); }

void FormHost::LoadForm(FormId form) {
    RecordingPlatform::LoadForm(form);
    auto& slot = forms_[Index(form)];
    if (slot || !factories_[Index(form)]) return;
    slot = factories_[Index(form)]();
    ++loads_[Index(form)];
    slot->Load();
}

void FormHost::ShowForm(FormId form, int modal) {
    RecordingPlatform::ShowForm(form, modal);
    if (!Form(form)) LoadForm(form);
    DesktopForm* f = Form(form);
    if (!f) return;
    QWidget& w = f->Window();
    w.show();
    // The offscreen platform keeps no stacking order and says so each time.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w.raise();
    w.activateWindow();
}

void FormHost::HideForm(FormId form) {
    RecordingPlatform::HideForm(form);
    if (DesktopForm* f = Form(form)) f->Window().hide();
}

void FormHost::UnloadForm(FormId form) {
    RecordingPlatform::UnloadForm(form);
    auto& slot = forms_[Index(form)];
    if (!slot) return;
    slot->QueryUnload(1);
    slot->Unload();
    slot->Window().hide();
    unloaded_.push_back(std::move(slot));
    QTimer::singleShot(0, &context_, [this] { unloaded_.clear(); });
}

ScreenMetrics FormHost::Screen() {
    if (!realScreen) return screen;
    ScreenMetrics m;
    const QScreen* s = QGuiApplication::primaryScreen();
    m.twipsPerPixelX = 1440.0 / s->logicalDotsPerInchX();
    m.twipsPerPixelY = 1440.0 / s->logicalDotsPerInchY();
    m.widthTwips = s->geometry().width() * m.twipsPerPixelX;
    m.heightTwips = s->geometry().height() * m.twipsPerPixelY;
    return m;
}

int FormHost::MsgBox(std::string_view prompt, int style, std::string_view title) {
    if (duringMessageBox) duringMessageBox(std::string(prompt), style);
    return RecordingPlatform::MsgBox(prompt, style, title);
}

DialogProgram::DialogProgram() {
    RegisterDialogForms(engine, [this](FormId form, FormFactory factory) { host.RegisterForm(form, std::move(factory)); });
    InitMonitor(engine);
}

int Px(double twips, double twipsPerPixel) { return static_cast<int>(std::nearbyint(twips / twipsPerPixel)); }

}  // namespace kelvo::test
