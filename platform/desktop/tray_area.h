// The notification area of the Qt test platform (desktop_platform.h), which
// hosts the Qt forms in-process for the dialog tests: it keeps the icons
// the add / modify / delete calls ask for, as a host would show them, and
// hands on the mouse messages a test delivers. No host shows them: kelvo's
// own icons are resident_tray.*.
//
// Mouse activity on an icon registered with a callback message is handed
// on as the window message it stands for: 512 when the pointer rests on the
// icon (the tool-tip moment), 513 for a left press, 515 for a left double
// click, 516 for a right press, 519 for a middle press.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/codepage.h"
#include "platform/types.h"

namespace kelvo {

constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
constexpr std::uint32_t WM_RBUTTONDOWN = 516;
constexpr std::uint32_t WM_MBUTTONDOWN = 519;

class TrayArea {
public:
    // window, callback message of the icon, mouse message
    using Callback = std::function<void(HWND, std::uint32_t, std::uint32_t)>;

    TrayArea(const CodePage& codePage, Callback callback) : codePage_(codePage), callback_(std::move(callback)) {}

    // NIM_ADD of an id already there, and NIM_MODIFY or NIM_DELETE of one
    // that is not, change nothing and return false, as the shell does.
    bool Notify(std::uint32_t message, const NOTIFYICONDATA& data);

    // What an icon shows now; nullptr when it is not there.
    struct Shown {
        HWND window = 0;
        std::uint32_t flags = 0;
        std::uint32_t callbackMessage = 0;
        HICON picture = 0;
        std::string tip;  // UTF-8
    };
    const Shown* Find(std::uint32_t id) const;

    // Hands on a mouse message as if it came from the icon.
    void Deliver(std::uint32_t id, std::uint32_t mouseMessage);

private:
    void Apply(Shown& s, const NOTIFYICONDATA& data, bool adding);

    const CodePage& codePage_;
    Callback callback_;
    std::map<std::uint32_t, Shown> icons_;
};

}  // namespace kelvo
