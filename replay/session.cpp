/*
 * Builds a monitor on the recording platform and drives it one trace tick at a time, setting the
 * platform's inputs before the engine runs.
 */
#include "replay/session.h"

#include "settings/settings.h"
#include "tray/tray_icons.h"

namespace kelvo {

ReplaySession::ReplaySession(const SettingValues& settings, CodePage codePage, std::optional<float> firstClock)
    : platform(codePage) {
    // The settings reach the monitor the way stored settings do.
    const std::string& app = platform.app.exeName;
    for (std::size_t i = 0; i < kSettingCount; ++i)
        platform.SaveSetting(app, kSettingsSection, kSettings[i].key, SettingText(kSettings[i], settings[i]));
    // Drops anything recorded while storing settings, so the start record shows only the monitor's
    // own start.
    platform.ClearRecords();
    if (firstClock) platform.SetClock(*firstClock);
    InitMonitor(engine);
    DisplayIcon(engine);
}

void ReplaySession::Feed(const TraceTick& tick) {
    ++ticksFed;
    platform.ClearRecords();
    // Power and clock must be in place before Tick runs.
    platform.SetPower(tick.acLine, tick.percent);
    platform.SetClock(tick.clock);
    Tick(engine, report);
}

}  // namespace kelvo
