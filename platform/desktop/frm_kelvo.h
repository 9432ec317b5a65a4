// frmKelvo on the Qt test platform (kelvo's own is resident_main_form.h),
// the hidden main form: it owns the tray icons (through the
// engine's icon records), the one-second timer Timeup that drives the tick,
// and the popup menu mnuKelvo. Loading it starts the monitor; unloading it
// ends the program.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

#include "core/monitor.h"
#include "platform/desktop/desktop_platform.h"
#include "tray/main_form_logic.h"

class QAction;

namespace kelvo {

class FrmKelvo final : public DesktopForm {
public:
    FrmKelvo(Engine& engine, DesktopPlatform& platform);
    ~FrmKelvo() override;

    QWidget& Window() override { return window_; }
    void Load() override;
    void QueryUnload(int reason) override;
    void Unload() override;
    void MouseMove(int button, int shift, float x, float y) override;

    // The menu and its items' Click events.
    void mnuKelvo_Click();
    void mnuStart_Click();
    void mnuEnd_Click();
    void mnuConfig_Click();
    void mnuAbout_Click();
    void mnuHelp_Click();
    void mnuQuit_Click();

    QMenu& Menu() { return mnuKelvo_; }
    QAction& Item(int index) const;  // 0 mnuStart .. 5 mnuQuit
    QTimer& Timeup() { return timeup_; }

private:
    void OpenMenu();

    Engine& engine_;
    DesktopPlatform& platform_;
    QWidget window_;
    QTimer timeup_;
    QMenu mnuKelvo_;
    QAction* mnuStart_ = nullptr;
    QAction* mnuEnd_ = nullptr;
    QAction* mnuConfig_ = nullptr;
    QAction* mnuAbout_ = nullptr;
    QAction* mnuHelp_ = nullptr;
    QAction* mnuQuit_ = nullptr;
    std::string tip_;  // reused for the refresh on pointing
    bool menuOpen_ = false;
    // Whether the menu last closed for a press outside it.
    bool closedByPress_ = false;
    class PressWatch final : public QObject {
    public:
        explicit PressWatch(bool& flag) : flag_(flag) {}
        bool eventFilter(QObject* watched, QEvent* e) override;

    private:
        bool& flag_;
    };
    PressWatch pressWatch_{closedByPress_};
    QElapsedTimer menuClosed_;  // since the menu last closed
};

}  // namespace kelvo
