#pragma once

#include "platform/win32/win32_platform.h"
#include "warn/alert_placement.h"

namespace kelvo::win32 {

// frm30min, frm15min, frm05min: one large button, a timer that raises the
// window, the foreground handed back when it closes.
class AlertWindow final : public Win32Form {
public:
    AlertWindow(Win32Platform& platform, FormId form, ::HWND owner);
    ~AlertWindow() override;

    void Load() override;
    void Unload() override;
    void Command(int id, int notification) override;
    void Timer(UINT_PTR id) override;

private:
    Win32Platform& platform_;
    const Warning& warning_;
    kelvo::HWND PrevWindow_ = 0;
    HFONT buttonFont_ = nullptr;
};

}  // namespace kelvo::win32
