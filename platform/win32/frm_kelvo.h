/*
 * Declares the main window, which forwards its events to the shared main-form functions and owns
 * the popup menu.
 */
#pragma once

#include "platform/win32/win32_platform.h"
#include "tray/main_form_logic.h"

#include <string>

namespace kelvo {
struct Engine;
}

namespace kelvo::win32 {

class FrmKelvo final : public Win32Form {
public:
    FrmKelvo(Engine& engine, Win32Platform& platform);
    ~FrmKelvo() override;

    void Load() override;
    void QueryUnload(int reason) override;
    void Unload() override;
    void MouseMove(float xTwips) override;
    void Timer(UINT_PTR id) override;
    bool IsDialogLike() const override { return false; }

    // Sets the check marks from the logging state, so it runs before the menu pops up.
    void mnuKelvo_Click();
    void Click(MenuItem item);

private:
    void OpenMenu();

    Engine& engine_;
    Win32Platform& platform_;
    HMENU mnuKelvo_ = nullptr;
    std::string tip_;
};

}  // namespace kelvo::win32
