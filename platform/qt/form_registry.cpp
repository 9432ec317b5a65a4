#include "platform/qt/form_registry.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>

#include <cstdio>

namespace kelvo {

namespace {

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

FormRegistry::~FormRegistry() {
    unloaded_.clear();
    for (Slot& slot : slots_)
        slot.form.reset();
}

void FormRegistry::Register(FormId form, FormFactory factory) { slots_[Index(form)].factory = std::move(factory); }

FormRegistry::LoadResult FormRegistry::Load(FormId form) {
    Slot& slot = slots_[Index(form)];
    if (slot.form) return LoadResult::AlreadyLoaded;
    if (slot.factory) slot.form = slot.factory();
    if (!slot.form) {
        if (!slot.reportedMissing)
            std::fprintf(stderr, "kelvo: the form %s is not part of this build\n", FormName(form));
        slot.reportedMissing = true;
        return LoadResult::CannotMake;
    }
    ++slot.loads;
    slot.form->Window().setWindowIcon(windowIcon_);
    slot.form->Load();
    return LoadResult::Loaded;
}

bool FormRegistry::Show(FormId form, bool modal) {
    if (Load(form) == LoadResult::CannotMake) return false;
    DesktopForm* f = Form(form);
    if (!f) return true;  // its Load unloaded it again
    QWidget& w = f->Window();
    if (modal) w.setWindowModality(Qt::ApplicationModal);
    // A window manager may minimise a form that asks for no minimise box;
    // showing the form again brings it back.
    if (w.windowState() & Qt::WindowMinimized) w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
    w.show();
    // The offscreen platform keeps no stacking order and says so each time.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w.raise();
    if (!w.testAttribute(Qt::WA_ShowWithoutActivating)) w.activateWindow();
    if (modal) {
        QEventLoop loop;
        HideWatcher watcher(loop);
        w.installEventFilter(&watcher);
        loop.exec();
        if (Form(form) == f) {
            w.removeEventFilter(&watcher);
            w.setWindowModality(Qt::NonModal);
        }
    }
    return true;
}

void FormRegistry::Hide(FormId form) {
    if (DesktopForm* f = Form(form)) f->Window().hide();
}

void FormRegistry::Unload(FormId form, int reason) {
    Slot& slot = slots_[Index(form)];
    if (!slot.form) return;
    slot.form->QueryUnload(reason);
    if (!slot.form) return;  // the query ended it already
    slot.form->Unload();
    if (!slot.form) return;
    slot.form->Window().hide();
    unloaded_.push_back(std::move(slot.form));
    if (unloaded_.size() == 1)
        QMetaObject::invokeMethod(
            &context_, [this] { unloaded_.clear(); }, Qt::QueuedConnection);
}

void FormRegistry::QueryUnloadAll(int reason) {
    for (Slot& slot : slots_)
        if (slot.form) slot.form->QueryUnload(reason);
}

}  // namespace kelvo
