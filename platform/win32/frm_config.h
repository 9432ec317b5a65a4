#pragma once

#include "platform/win32/win32_platform.h"
#include "settings/config_options.h"

namespace kelvo {
struct Engine;
}

namespace kelvo::win32 {

// frmConfig: the five option groups, 設定更新 (Enter) and 戻る (Esc). No
// close box: only the two buttons, or those two keys, close it.
class FrmConfig final : public Win32Form {
public:
    FrmConfig(Engine& engine, ::HWND owner);

    void Load() override;
    void Command(int id, int notification) override;
    // No control box: only its two buttons, or Enter and Esc, close it.
    bool ClosesFromItsFrame() const override { return false; }

    ConfigSelection Selection() const;

private:
    static constexpr int kFirstOptionId = 200;  // then group * 4 + option
    static int OptionId(std::size_t group, int option) { return kFirstOptionId + static_cast<int>(group) * 4 + option; }

    Engine& engine_;
};

}  // namespace kelvo::win32
