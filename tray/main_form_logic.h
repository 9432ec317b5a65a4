// What the hidden main form decides without a toolkit: the menu's items,
// the About message and the tray event number a mouse-move carries. The Qt
// and the Win32 main forms both draw from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace kelvo {

// Design size of the form's client area, in twips.
inline constexpr double kFrmKelvoWidthTwips = 7335;
inline constexpr double kFrmKelvoHeightTwips = 5535;
inline constexpr const char* kFrmKelvoCaption = "Kelvo";

// mnuKelvo's items in menu order; mnuStart and mnuEnd carry the check marks.
enum class MenuItem { mnuStart, mnuEnd, mnuConfig, mnuAbout, mnuHelp, mnuQuit };
struct MenuEntry {
    MenuItem item;
    const char* name;
    const char* caption;
};
inline constexpr auto kMenuEntries = std::to_array<MenuEntry>({
    {MenuItem::mnuStart, "mnuStart", "ログ開始"},
    {MenuItem::mnuEnd, "mnuEnd", "ログ中止"},
    {MenuItem::mnuConfig, "mnuConfig", "条件設定"},
    {MenuItem::mnuAbout, "mnuAbout", "バージョン"},
    {MenuItem::mnuHelp, "mnuHelp", "ヘルプ"},
    {MenuItem::mnuQuit, "mnuQuit", "終了"},
});
inline constexpr const char* kMenuCaption = "Kelvo";

// The About message: the quoted title with "(Task)", the version and
// revision, a carriage return, the legal notice.
std::string AboutPrompt(const AppInfo& app);
inline constexpr const char* kAboutTitle = "Kelvoについて";

struct Engine;

// The main form's events, the same on every desktop; each form adds only
// its window's and timer's part.
// Load: the monitor starts and both icons are added.
void MainFormLoad(Engine& engine);
// QueryUnload: the session is ending: leave at once, icons and all.
void MainFormQueryUnload(Engine& engine, int reason);
// Unload: help told it is no longer needed, the icons removed, the end.
void MainFormUnload(Engine& engine);
// MouseMove: pointing at the time icon refreshes its tip from the live
// reading (`tip` is reused); returns true for a left press, which opens
// the menu.
bool MainFormMouseMove(Engine& engine, float xTwips, std::string& tip);

// The tray event number carried in a mouse-move X coordinate: X and the
// twips per pixel each rounded to the nearest (a half to even), then
// divided on 32-bit integers.
std::int32_t TrayEventNumber(float xTwips, double twipsPerPixelX);

}  // namespace kelvo
