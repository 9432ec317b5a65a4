#include "platform/desktop/resident_main_form.h"

#include "log/log_commands.h"
#include "tray/tray_icons.h"

namespace kelvo {

namespace {

constexpr std::chrono::milliseconds kInterval{1000};

}  // namespace

FrmKelvoResident::FrmKelvoResident(Engine& engine, ResidentPlatform& platform) : engine_(engine), platform_(platform) {}

FrmKelvoResident::~FrmKelvoResident() {
    if (timeup_) platform_.Loop().Cancel(timeup_);
}

void FrmKelvoResident::Load() {
    // The form is never seen: its place (centred) and state matter to no one.
    MainFormLoad(engine_);
    nextTick_ = EventLoop::Clock::now() + kInterval;
    timeup_ = platform_.Loop().At(nextTick_, [this] { Timeup(); });
}

void FrmKelvoResident::Timeup() {
    // On the second's grid; a tick held back past its successor's time is
    // not made up.
    const auto now = EventLoop::Clock::now();
    nextTick_ += kInterval;
    if (nextTick_ <= now) nextTick_ = now + kInterval;
    timeup_ = platform_.Loop().At(nextTick_, [this] { Timeup(); });
    Tick(engine_, report_);
}

void FrmKelvoResident::QueryUnload(int reason) { MainFormQueryUnload(engine_, reason); }

void FrmKelvoResident::Unload() {
    if (timeup_) platform_.Loop().Cancel(timeup_);
    timeup_ = 0;
    MainFormUnload(engine_);
}

void FrmKelvoResident::MouseMove(float xTwips) {
    if (MainFormMouseMove(engine_, xTwips, tip_)) OpenMenu();
}

std::pair<bool, bool> FrmKelvoResident::mnuKelvo_Click() const {
    const bool logging = engine_.state.LogActive != kFalse;
    return {logging, !logging};
}

void FrmKelvoResident::OpenMenu() {
    ResidentWindows* windows = platform_.Windows();
    if (!windows) return;
    // A press on the icon while the menu is open only closes it: the link
    // closes an open menu on a second request and shows nothing.
    const auto [start, end] = mnuKelvo_Click();
    MenuRequest request;
    request.checked[static_cast<std::size_t>(MenuItem::mnuStart)] = start;
    request.checked[static_cast<std::size_t>(MenuItem::mnuEnd)] = end;
    request.anchor = platform_.MenuAnchorForPress();
    // The menu takes the presses now: the next on the icon is a first one.
    if (XEmbedTray* xembed = platform_.Tray().XEmbed()) xembed->ForgetPresses();
    windows->PopupMenu(request, [this](std::optional<MenuItem> chosen) {
        if (chosen) Click(*chosen);
    });
}

void FrmKelvoResident::Click(MenuItem item) {
    Platform& p = platform_;
    switch (item) {
        case MenuItem::mnuStart: LogStartCommand(engine_); break;
        case MenuItem::mnuEnd: LogEndCommand(engine_); break;
        case MenuItem::mnuConfig: p.ShowForm(FormId::frmConfig, 0); break;
        case MenuItem::mnuAbout: p.MsgBox(AboutPrompt(p.App()), kStyleInformation, kAboutTitle); break;
        case MenuItem::mnuHelp: p.WinHelpA(p.FormHandle(FormId::frmKelvo), p.App().helpFile, HELP_CONTENTS, 0); break;
        case MenuItem::mnuQuit:
            p.UnloadForm(FormId::frmKelvo);
            p.EndProgram();
            break;
    }
}

}  // namespace kelvo
