/*
 * Keeps the two notification-area icons, one for the battery level and one for the time left, in
 * step with the latest reading. Each operation fills the icon's record in engine.tray and then
 * hands it to Shell_NotifyIconA, where the window handle and the id say which icon is meant.
 * DisplayIcon has to add the icons before ChangeIcon can modify them, and ChangeIcon skips the
 * shell when neither the minute code nor the tip has changed.
 */
#include "tray/tray_icons.h"

#include <cstring>

#include "core/monitor.h"
#include "platform/ascii.h"
#include "platform/pictures.h"

namespace kelvo {

namespace {

constexpr std::uint32_t kRecordSize = sizeof(NOTIFYICONDATA);

void FillHeader(Engine& engine, NOTIFYICONDATA& record, std::uint32_t id) {
    record.cbSize = kRecordSize;
    record.hWnd = engine.platform.FormHandle(FormId::frmKelvo);
    record.uID = id;
}

// Only NIF_ICON is set, so the shell takes just the picture from this record; mouse messages and
// the tip belong to the time icon.
void FillLevel(Engine& engine, NOTIFYICONDATA& record, HICON picture) {
    FillHeader(engine, record, kLevelIconId);
    record.uFlags = NIF_ICON;
    record.uCallbackMessage = 0;
    record.hIcon = picture;
    SetTip(record, "", engine.platform.ansiCodePage);
}

void FillTime(Engine& engine, NOTIFYICONDATA& record, HICON picture, std::string_view tip) {
    FillHeader(engine, record, kTimeIconId);
    record.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    record.uCallbackMessage = kTrayCallbackMessage;
    record.hIcon = picture;
    SetTip(record, tip, engine.platform.ansiCodePage);
}

}  // namespace

void SetTip(NOTIFYICONDATA& record, std::string_view utf8, CodePage cp) {
    constexpr std::size_t kMaxText = kTipFieldBytes - 1;
    // ASCII is the same in every code page; only other text is converted.
    std::string converted;
    // The view may point into converted, which is therefore declared outside the if and lives
    // until the copy is done.
    std::string_view text = utf8;
    if (!IsAscii(utf8)) {
        converted = ToAnsi(utf8, cp);
        text = converted;
    }
    const std::size_t length = AnsiPrefixLength(text, kMaxText, cp);
    std::memcpy(record.szTip, text.data(), length);
    record.szTip[length] = '\0';
    std::memset(record.szTip + length + 1, ' ', kTipFieldBytes - length - 1);
}

HICON LevelPictureFor(std::int16_t n, std::uint8_t batteryLifePercent) {
    // 87 percent gives set 8; everything from 90 up, 100 included, shares set 9.
    const int set = batteryLifePercent >= 90 ? 9 : batteryLifePercent / 10;
    const int index = n < 0 ? 5 : n >= 300 ? 4 : n / 60;
    return LevelPicture(set, index);
}

HICON TimePictureFor(std::int16_t n) {
    if (n == -2) return kPictureACLine;
    if (n < 0) return kPictureBattery;
    const int h = n / 60;
    const int m = n % 60;
    // 47 minutes gives (47 - 30) / 5 + 30 = picture 33, while 77 minutes is 1:17 and rounds down
    // to picture 15.
    if (m >= 30) return MinutePicture((m - 30) / 5 + 30);
    if (h == 0) return MinutePicture(m);
    return MinutePicture(m / 5 * 5);
}

void DisplayIcon(Engine& engine) {
    TrayIconFields& tray = engine.tray;
    FillLevel(engine, tray.LevelIcon, kPictureQuestion);
    engine.platform.Shell_NotifyIconA(NIM_ADD, tray.LevelIcon);
    FillTime(engine, tray.TimeIcon, kPictureQuestion, "");
    engine.platform.Shell_NotifyIconA(NIM_ADD, tray.TimeIcon);
}

void ChangeIcon(Engine& engine, const std::int16_t& n, const std::string& s) {
    TrayIconFields& tray = engine.tray;
    if (n == tray.LastMinutes && s == tray.LastTip) return;
    tray.LastMinutes = n;
    tray.LastTip = s;
    FillLevel(engine, tray.LevelIcon, LevelPictureFor(n, engine.state.PowerStatus.BatteryLifePercent));
    engine.platform.Shell_NotifyIconA(NIM_MODIFY, tray.LevelIcon);
    FillTime(engine, tray.TimeIcon, TimePictureFor(n), s);
    engine.platform.Shell_NotifyIconA(NIM_MODIFY, tray.TimeIcon);
}

// Deletion goes by window and id, so only the header is refilled.
void EraseIcon(Engine& engine) {
    TrayIconFields& tray = engine.tray;
    FillHeader(engine, tray.TimeIcon, kTimeIconId);
    engine.platform.Shell_NotifyIconA(NIM_DELETE, tray.TimeIcon);
    FillHeader(engine, tray.LevelIcon, kLevelIconId);
    engine.platform.Shell_NotifyIconA(NIM_DELETE, tray.LevelIcon);
}

}  // namespace kelvo
