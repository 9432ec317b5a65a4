#pragma once

#include "log/log_commands.h"
#include "platform/win32/win32_platform.h"

namespace kelvo {
struct Engine;
}

namespace kelvo::win32 {

// frmStart: the log file name and memo, Cancel (Esc) and Start (Enter).
class FrmStart final : public Win32Form {
public:
    FrmStart(Engine& engine, ::HWND owner);

    void Load() override;
    void QueryUnload(int reason) override;
    void Command(int id, int notification) override;

private:
    static constexpr int kTxtFileId = 10;
    static constexpr int kTxtMemoId = 11;
    void GotFocus(int box);
    std::string Text(int box) const;

    Engine& engine_;
};

}  // namespace kelvo::win32
