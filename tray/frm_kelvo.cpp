#include "tray/frm_kelvo.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>

#include "log/log_commands.h"
#include "platform/desktop/qt_text.h"
#include "platform/rounding.h"
#include "tray/tray_icons.h"

namespace kelvo {

FrmKelvo::FrmKelvo(Engine& engine, DesktopPlatform& platform)
    : engine_(engine), platform_(platform), mnuKelvo_(Utf8("Kelvo")) {
    window_.setWindowTitle(Utf8("Kelvo"));
    // Never seen, never in the task bar, never taking the focus from the
    // user's window; shown only off screen while the menu is open.
    window_.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowDoesNotAcceptFocus);
    window_.setAttribute(Qt::WA_ShowWithoutActivating);

    mnuStart_ = mnuKelvo_.addAction(Utf8("ログ開始"), [this] { mnuStart_Click(); });
    mnuEnd_ = mnuKelvo_.addAction(Utf8("ログ中止"), [this] { mnuEnd_Click(); });
    mnuConfig_ = mnuKelvo_.addAction(Utf8("条件設定"), [this] { mnuConfig_Click(); });
    mnuAbout_ = mnuKelvo_.addAction(Utf8("バージョン"), [this] { mnuAbout_Click(); });
    mnuHelp_ = mnuKelvo_.addAction(Utf8("ヘルプ"), [this] { mnuHelp_Click(); });
    mnuQuit_ = mnuKelvo_.addAction(Utf8("終了"), [this] { mnuQuit_Click(); });
    mnuStart_->setCheckable(true);
    mnuEnd_->setCheckable(true);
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

void FrmKelvo::OpenMenu() {
    const ScreenMetrics screen = platform_.Screen();
    // Far beyond the right edge of the screen: shown, but never seen.
    const double leftTwips = screen.widthTwips * screen.twipsPerPixelX;
    window_.move(RoundHalfEven(leftTwips / screen.twipsPerPixelX), window_.y());
    // A Wayland compositor places windows itself and would show it.
    const bool canHide = !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    if (canHide) platform_.ShowForm(FormId::frmKelvo, 0);
    mnuKelvo_.exec(QCursor::pos());
    // Quit may have unloaded the form while the menu was open.
    if (canHide && platform_.Form(FormId::frmKelvo) == this) platform_.HideForm(FormId::frmKelvo);
}

void FrmKelvo::mnuKelvo_Click() {
    const bool logging = engine_.state.LogActive != kFalse;
    mnuStart_->setChecked(logging);
    mnuEnd_->setChecked(!logging);
}

void FrmKelvo::mnuStart_Click() { LogStartCommand(engine_); }

void FrmKelvo::mnuEnd_Click() { LogEndCommand(engine_); }

void FrmKelvo::mnuConfig_Click() { platform_.ShowForm(FormId::frmConfig, 0); }

void FrmKelvo::mnuAbout_Click() {
    platform_.MsgBox(AboutPrompt(platform_.App()), kStyleInformation, kAboutTitle);
}

void FrmKelvo::mnuHelp_Click() {
    platform_.WinHelpA(platform_.FormHandle(FormId::frmKelvo), platform_.App().helpFile, HELP_CONTENTS, 0);
}

void FrmKelvo::mnuQuit_Click() {
    platform_.UnloadForm(FormId::frmKelvo);
    platform_.EndProgram();
}

}  // namespace kelvo
