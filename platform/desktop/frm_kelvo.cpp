#include "platform/desktop/frm_kelvo.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <iterator>

#include "log/log_commands.h"
#include "platform/qt/menu_place.h"
#include "platform/qt/qt_text.h"
#include "platform/rounding.h"
#include "tray/tray_icons.h"

namespace kelvo {

namespace {

// A press on the icon this soon after the menu closed is the press that
// closed it.
constexpr qint64 kMenuClosePressMs = 300;

}  // namespace

FrmKelvo::FrmKelvo(Engine& engine, DesktopPlatform& platform)
    : engine_(engine), platform_(platform), mnuKelvo_(Utf8("Kelvo")) {
    window_.setWindowTitle(Utf8("Kelvo"));
    // Never seen, never in the task bar, never taking the focus from the
    // user's window; shown only off screen while the menu is open.
    window_.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowDoesNotAcceptFocus);
    window_.setAttribute(Qt::WA_ShowWithoutActivating);

    // The captions and their order come from the menu's table; only the
    // handlers are this form's.
    QAction** actions[] = {&mnuStart_, &mnuEnd_, &mnuConfig_, &mnuAbout_, &mnuHelp_, &mnuQuit_};
    void (FrmKelvo::*clicks[])() = {&FrmKelvo::mnuStart_Click, &FrmKelvo::mnuEnd_Click,  &FrmKelvo::mnuConfig_Click,
                                    &FrmKelvo::mnuAbout_Click, &FrmKelvo::mnuHelp_Click, &FrmKelvo::mnuQuit_Click};
    static_assert(std::size(actions) == kMenuEntries.size() && std::size(clicks) == kMenuEntries.size());
    for (const MenuEntry& entry : kMenuEntries) {
        const auto index = static_cast<std::size_t>(entry.item);
        const auto click = clicks[index];
        *actions[index] = mnuKelvo_.addAction(Utf8(entry.caption), [this, click] { (this->*click)(); });
    }
    // A press outside the menu closes it and goes no further: not to our
    // own tray icon, where it would open the menu again.
    mnuKelvo_.setAttribute(Qt::WA_NoMouseReplay);
    mnuKelvo_.installEventFilter(&pressWatch_);
    // The check marks follow LogActive each time the menu opens.
    QObject::connect(&mnuKelvo_, &QMenu::aboutToShow, [this] { mnuKelvo_Click(); });

    timeup_.setInterval(1000);
    QObject::connect(&timeup_, &QTimer::timeout, [this] { Tick(engine_); });
}

FrmKelvo::~FrmKelvo() = default;

QAction& FrmKelvo::Item(int index) const {
    QAction* items[] = {mnuStart_, mnuEnd_, mnuConfig_, mnuAbout_, mnuHelp_, mnuQuit_};
    return *items[index];
}

void FrmKelvo::Load() {
    const ScreenMetrics screen = platform_.Screen();
    // Centred, in twips, then to pixels for the window.
    const double left = (screen.widthTwips - kFrmKelvoWidthTwips) / 2;
    const double top = (screen.heightTwips - kFrmKelvoHeightTwips) / 2;
    window_.resize(RoundHalfEven(kFrmKelvoWidthTwips / screen.twipsPerPixelX),
                   RoundHalfEven(kFrmKelvoHeightTwips / screen.twipsPerPixelY));
    window_.move(RoundHalfEven(left / screen.twipsPerPixelX), RoundHalfEven(top / screen.twipsPerPixelY));
    window_.setWindowState(Qt::WindowNoState);

    MainFormLoad(engine_);
    timeup_.start();
}

void FrmKelvo::QueryUnload(int reason) { MainFormQueryUnload(engine_, reason); }

void FrmKelvo::Unload() { MainFormUnload(engine_); }

void FrmKelvo::MouseMove(int, int, float x, float) {
    if (MainFormMouseMove(engine_, x, tip_)) OpenMenu();
}

bool FrmKelvo::PressWatch::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        auto* menu = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
        if (!menu->rect().contains(at)) flag_ = true;
    }
    return false;
}

void FrmKelvo::OpenMenu() {
    // A press on the icon while the menu is open only closes it; so does
    // the press that closed it, which the host may hand on a moment later.
    if (menuOpen_) {
        mnuKelvo_.close();
        return;
    }
    if (closedByPress_ && menuClosed_.isValid() && menuClosed_.elapsed() < kMenuClosePressMs) return;
    const ScreenMetrics screen = platform_.Screen();
    // Far beyond the right edge of the screen: shown, but never seen.
    const double leftTwips = screen.widthTwips * screen.twipsPerPixelX;
    window_.move(RoundHalfEven(leftTwips / screen.twipsPerPixelX), window_.y());
    // A Wayland compositor places windows itself and would show it.
    const bool canHide = !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    if (canHide) platform_.ShowForm(FormId::frmKelvo, 0);
    // No host tells this platform where its icon is: the pointer is.
    const QRect icon(QCursor::pos(), QSize(1, 1));
    const QScreen* on = QGuiApplication::screenAt(icon.center());
    if (!on) on = QGuiApplication::primaryScreen();
    mnuKelvo_.ensurePolished();
    const QPoint at = on ? MenuPlace(icon, mnuKelvo_.sizeHint(), on->geometry()) : icon.topLeft();
    menuOpen_ = true;
    closedByPress_ = false;
    mnuKelvo_.exec(at);
    menuOpen_ = false;
    menuClosed_.start();
    // Quit may have unloaded the form while the menu was open.
    if (canHide && platform_.Form(FormId::frmKelvo) == this) platform_.HideForm(FormId::frmKelvo);
}

void FrmKelvo::mnuKelvo_Click() {
    const bool logging = engine_.state.LogActive != kFalse;
    // Only the item with the check mark is checkable: an unchecked
    // checkable item would show an empty box.
    mnuStart_->setCheckable(logging);
    mnuStart_->setChecked(logging);
    mnuEnd_->setCheckable(!logging);
    mnuEnd_->setChecked(!logging);
}

void FrmKelvo::mnuStart_Click() { LogStartCommand(engine_); }

void FrmKelvo::mnuEnd_Click() { LogEndCommand(engine_); }

void FrmKelvo::mnuConfig_Click() { platform_.ShowForm(FormId::frmConfig, 0); }

void FrmKelvo::mnuAbout_Click() { platform_.MsgBox(AboutPrompt(platform_.App()), kStyleInformation, kAboutTitle); }

void FrmKelvo::mnuHelp_Click() {
    platform_.WinHelpA(platform_.FormHandle(FormId::frmKelvo), platform_.App().helpFile, HELP_CONTENTS, 0);
}

void FrmKelvo::mnuQuit_Click() {
    platform_.UnloadForm(FormId::frmKelvo);
    platform_.EndProgram();
}

}  // namespace kelvo
