// The notification area: one QSystemTrayIcon per icon id, driven only by
// the add / modify / delete calls with their records. Works with XEmbed
// trays and StatusNotifierItem hosts alike (Qt picks); icons added before a
// tray exists appear when one arrives.
//
// Mouse activity on an icon registered with a callback message is handed
// on as the window message it stands for: 512 when the pointer rests on the
// icon (the tool-tip moment), 513 for a left press, 515 for a left double
// click, 516 for a right press, 519 for a middle press.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/types.h"

class QSystemTrayIcon;

namespace kelvo {

class TrayPictures;

constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
constexpr std::uint32_t WM_RBUTTONDOWN = 516;
constexpr std::uint32_t WM_MBUTTONDOWN = 519;

class TrayArea {
public:
    // window, callback message of the icon, mouse message
    using Callback = std::function<void(HWND, std::uint32_t, std::uint32_t)>;

    TrayArea(const TrayPictures& pictures, const CodePage& codePage, Callback callback);
    ~TrayArea();
    TrayArea(const TrayArea&) = delete;
    TrayArea& operator=(const TrayArea&) = delete;

    // NIM_ADD of an id already there, and NIM_MODIFY or NIM_DELETE of one
    // that is not, change nothing and return false, as the shell does.
    bool Notify(std::uint32_t message, const NOTIFYICONDATA& data);

    // What an icon shows now (tests, tools); nullptr when it is not there.
    struct Shown {
        HWND window = 0;
        std::uint32_t flags = 0;
        std::uint32_t callbackMessage = 0;
        HICON picture = 0;
        std::string tip;  // UTF-8
    };
    const Shown* Find(std::uint32_t id) const;
    QSystemTrayIcon* QtIcon(std::uint32_t id) const;

    // Hands on a mouse message as if it came from the icon (tests).
    void Deliver(std::uint32_t id, std::uint32_t mouseMessage);

private:
    struct Icon;
    void Apply(Icon& icon, const NOTIFYICONDATA& data, bool adding);

    const TrayPictures& pictures_;
    const CodePage& codePage_;
    Callback callback_;
    std::map<std::uint32_t, std::unique_ptr<Icon>> icons_;
};

}  // namespace kelvo
