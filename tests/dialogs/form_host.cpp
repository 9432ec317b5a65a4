#include "form_host.h"

#include "platform/qt/desktop_form.h"
#include "platform/qt/dialog_forms.h"
#include "platform/qt/screen_metrics.h"
#include "platform/rounding.h"

namespace kelvo::test {

FormHost::FormHost() : RecordingPlatform(CodePage::Utf8) {}

void FormHost::LoadForm(FormId form) {
    RecordingPlatform::LoadForm(form);
    if (!Form(form)) alerts.Loading(*this, form);
    if (forms.Load(form) == FormRegistry::LoadResult::CannotMake) errors.Raise(err::kOutOfMemory);
}

void FormHost::ShowForm(FormId form, int modal) {
    RecordingPlatform::ShowForm(form, modal);
    if (!Form(form)) alerts.Loading(*this, form);
    if (!forms.Show(form, modal != 0)) errors.Raise(err::kOutOfMemory);
}

void FormHost::HideForm(FormId form) {
    RecordingPlatform::HideForm(form);
    forms.Hide(form);
}

void FormHost::UnloadForm(FormId form) {
    RecordingPlatform::UnloadForm(form);
    if (!Form(form)) return;
    forms.Unload(form, kUnloadReasonFormCode);
    if (!Form(form)) alerts.Unloaded(*this, form);
}

ScreenMetrics FormHost::Screen() { return realScreen ? FormScreenMetrics() : screen; }

DialogProgram::DialogProgram() {
    RegisterDialogForms(actions,
                        [this](FormId form, FormFactory factory) { host.RegisterForm(form, std::move(factory)); });
    InitMonitor(engine);
}

int Px(double twips, double twipsPerPixel) { return RoundHalfEven(twips / twipsPerPixel); }

}  // namespace kelvo::test
