/*
 * Holds the main form's event handling apart from its window and menu. Loading sets up the monitor
 * before drawing the icon; unloading closes help and erases the icon before ending the program.
 * Mouse moves carry tray events, which TrayEventNumber decodes.
 */
#include "tray/main_form_logic.h"

#include "core/monitor.h"
#include "core/status_text.h"
#include "platform/rounding.h"
#include "tray/tray_icons.h"

namespace kelvo {

std::string AboutPrompt(const AppInfo& app) {
    std::string prompt;
    prompt += '"';
    prompt += app.title;
    prompt += "(Task)";
    prompt += '"';
    prompt += "  Version ";
    prompt += std::to_string(app.major);
    prompt += ".";
    prompt += std::to_string(app.minor);
    prompt += "  Revision ";
    prompt += std::to_string(app.revision);
    prompt += '\r';
    prompt += app.legalCopyright;
    return prompt;
}

void MainFormLoad(Engine& engine) {
    InitMonitor(engine);
    DisplayIcon(engine);
}

void MainFormQueryUnload(Engine& engine, int reason) {
    if (reason == kUnloadReasonSystemShutdown) engine.platform.EndProgram();
}

void MainFormUnload(Engine& engine) {
    Platform& p = engine.platform;
    p.WinHelpA(p.FormHandle(FormId::frmKelvo), p.App().helpFile, HELP_QUIT, 0);
    EraseIcon(engine);
    p.EndProgram();
}

// Pointing at the icon refreshes its tip and keeps the last minutes drawn; true tells the caller
// to open the menu.
bool MainFormMouseMove(Engine& engine, float xTwips, std::string& tip) {
    switch (TrayEventNumber(xTwips, engine.platform.Screen().twipsPerPixelX)) {
        case static_cast<std::int32_t>(WM_MOUSEMOVE):
            StatusText(engine.state, tip);
            ChangeIcon(engine, engine.tray.LastMinutes, tip);
            return false;
        case static_cast<std::int32_t>(WM_LBUTTONDOWN): return true;
        default: return false;
    }
}

// The message number arrives scaled as an x position: at 15 twips per pixel, 7695 gives 513,
// WM_LBUTTONDOWN. A scale that rounds to zero yields 0, which matches no handled event.
std::int32_t TrayEventNumber(float xTwips, double twipsPerPixelX) {
    const std::int32_t x = RoundHalfEven(xTwips);
    const std::int32_t perPixel = RoundHalfEven(twipsPerPixelX);
    return perPixel == 0 ? 0 : x / perPixel;
}

}  // namespace kelvo
