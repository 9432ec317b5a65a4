#include "replay/session.h"

#include "settings/settings.h"
#include "tray/tray_icons.h"

namespace kelvo {

ReplaySession::ReplaySession(const SessionSettings& settings, CodePage codePage, std::optional<float> firstClock)
    : platform(codePage) {
    // The settings reach the monitor the way stored settings do.
    const std::string& app = platform.app.exeName;
    platform.SaveSetting(app, kSettingsSection, "Step", settings.step);
    platform.SaveSetting(app, kSettingsSection, "Count", settings.count);
    platform.SaveSetting(app, kSettingsSection, "Reserve", settings.reserve);
    platform.SaveSetting(app, kSettingsSection, "Talk", settings.talk ? "True" : "False");
    platform.SaveSetting(app, kSettingsSection, "Window", settings.window ? "True" : "False");
    platform.ClearRecords();
    if (firstClock) platform.SetClock(*firstClock);
    InitMonitor(engine);
    DisplayIcon(engine);
}

void ReplaySession::Feed(const TraceTick& tick) {
    ++ticksFed;
    platform.ClearRecords();
    platform.SetPower(tick.acLine, tick.percent);
    platform.SetClock(tick.clock);
    Tick(engine, report);
}

}  // namespace kelvo
