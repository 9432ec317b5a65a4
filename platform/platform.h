// The services the rest of the program calls: power status, clock,
// notification area, sound, help, foreground, message boxes, forms, screen
// metrics, application information, the per-user settings store, sequential
// files and the error mode.
//
// Three platforms implement it: the Linux desktop (Qt, sysfs, PulseAudio)
// and Win32 that users run, and the recording one (scripted power, virtual
// clock, every call recorded) behind the tests and kelvo-replay. The engine
// cannot tell them apart. Files and the error mode are the same real code
// for all three.
//
// The error number (`errors`, platform/error_mode.h). A call that fails
// sets it to one of the err:: numbers and the caller goes on with its next
// step; no call clears it, and a call that works leaves it as it was. Every
// platform raises exactly these:
//   files (SequentialFiles)  the number for what went wrong (seqfile.h)
//   PlaySoundA     err::kFileNotFound: the sound file is missing or cannot
//                  be decoded (a stand-in chime may still play);
//                  err::kDeviceIO: no sound output took it
//   LoadForm, ShowForm  err::kOutOfMemory: the form's window cannot be made
//   SaveSetting, SaveSettingGroup  err::kPermissionDenied: the store
//                  cannot be written (it keeps what it had)
// Nothing else sets it: power, clock, tray, help, foreground, message boxes
// and GetSetting (a store that cannot be read reads as absent keys) report
// no failure. To see whether steps failed, Clear() before them and read
// Number after.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/error_mode.h"
#include "platform/ini_store.h"
#include "platform/seqfile.h"
#include "platform/types.h"

namespace kelvo {

struct ScreenMetrics {
    double widthTwips = 0;
    double heightTwips = 0;
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
    // Where the screen's top-left corner lies on a desktop of several
    // monitors (0, 0 for the only one); what is placed "on the screen" is
    // placed on this one.
    double leftTwips = 0;
    double topTwips = 0;
};

struct AppInfo {
    std::string exeName;   // executable base name, no folder or extension
    std::string title;     // "Kelvo"
    std::string helpFile;  // "KELVO.HLP"
    int major = 0;
    int minor = 0;
    int revision = 0;
    std::string legalCopyright;
};

class Platform {
public:
    explicit Platform(CodePage ansi) : ansiCodePage(ansi), files(errors, ansiCodePage) {}
    virtual ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Power status. Unreadable fields come back as 255.
    virtual void GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) = 0;

    // Seconds since local midnight with a fraction; restarts at 0 at midnight.
    virtual float Timer() = 0;

    // Add, change or remove the icon of data.uID. The tip is ANSI text.
    virtual void Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) = 0;

    // Plays a sound file named in ANSI text; returns when it has finished.
    virtual void PlaySoundA(std::string_view ansiName) = 0;

    virtual void WinHelpA(HWND window, std::string_view helpFile, std::uint32_t command, std::uint32_t data) = 0;

    virtual HWND GetForegroundWindow() = 0;
    virtual void SetForegroundWindow(HWND window) = 0;
    virtual void BringWindowToTop(HWND window) = 0;

    // Modal; returns the button pressed (IDOK = 1).
    virtual int MsgBox(std::string_view prompt, int style, std::string_view title) = 0;

    // Forms. Loading a loaded form changes nothing; showing an unloaded one
    // loads it first; showing a loaded one brings it to the front.
    virtual void LoadForm(FormId form) = 0;
    virtual void ShowForm(FormId form, int modal) = 0;
    virtual void HideForm(FormId form) = 0;
    virtual void UnloadForm(FormId form) = 0;
    virtual bool IsFormLoaded(FormId form) = 0;
    virtual HWND FormHandle(FormId form) = 0;
    virtual void EndProgram() = 0;

    virtual ScreenMetrics Screen() = 0;
    virtual const AppInfo& App() = 0;

    // Per-user settings store: the stored text, or `absent` when the key is
    // not there.
    virtual std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                                   std::string_view absent) = 0;
    virtual void SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                             std::string_view value) = 0;
    // Saves several keys of one section together: a store that can lands
    // them all at once, so an interrupted save leaves the old values or the
    // new ones, never a mixture. By default, one key after the other.
    virtual void SaveSettingGroup(std::string_view app, std::string_view section, std::span<const IniEntry> entries) {
        for (const IniEntry& e : entries)
            SaveSetting(app, section, e.key, e.value);
    }

    CodePage ansiCodePage;
    ErrorMode errors;
    SequentialFiles files;
};

}  // namespace kelvo
