// frmKelvo in the resident program, with no toolkit: the hidden main form
// that owns the tray icons (through the engine's icon records), the
// one-second timer Timeup that drives the tick, and the popup menu
// mnuKelvo, which the UI process draws beside the icon (or the
// StatusNotifierItem host, where it draws the menu itself). Loading it
// starts the monitor; unloading it ends the program.
#pragma once

#include <optional>
#include <string>

#include "core/monitor.h"
#include "platform/desktop/resident_platform.h"
#include "tray/main_form_logic.h"

namespace kelvo {

class FrmKelvoResident final : public MainFormEvents {
public:
    FrmKelvoResident(Engine& engine, ResidentPlatform& platform);
    ~FrmKelvoResident() override;
    FrmKelvoResident(const FrmKelvoResident&) = delete;
    FrmKelvoResident& operator=(const FrmKelvoResident&) = delete;

    void Load() override;
    void QueryUnload(int reason) override;
    void Unload() override;
    void MouseMove(float xTwips) override;
    // The menu's items' Click events; mnuKelvo_Click sets the check marks
    // (whether mnuStart and mnuEnd carry one now).
    void Click(MenuItem item) override;
    std::pair<bool, bool> mnuKelvo_Click() const override;

private:
    void Timeup();
    void OpenMenu();

    Engine& engine_;
    ResidentPlatform& platform_;
    EventLoop::Id timeup_ = 0;
    EventLoop::Clock::time_point nextTick_{};
    TickReport report_;  // reused from tick to tick
    std::string tip_;    // reused for the refresh on pointing
};

}  // namespace kelvo
