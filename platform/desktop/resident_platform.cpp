#include "platform/desktop/resident_platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/desktop/press_anchor.h"
#include "platform/desktop/sni_host_traits.h"
#include "platform/desktop/termination.h"
#include "platform/form_geometry.h"
#include "platform/linux/local_clock.h"

#ifndef KELVO_VERSION_MAJOR
#error "the build names the version (KELVO_VERSION_MAJOR, _MINOR, _REVISION)"
#endif

namespace kelvo {

namespace {

// The executable's base name, without folder or extension ("kelvo").
std::string ExecutableBaseName() {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("kelvo");
    std::size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base.empty() ? std::string("kelvo") : base;
}

}  // namespace

ResidentPlatform::ResidentPlatform(CodePage ansi, EventLoop& loop, XConnection* x, ResidentOptions options)
    : Platform(ansi),
      loop_(loop),
      x_(x && x->Ok() ? x : nullptr),
      options_(std::move(options)),
      // The loop watches for a changed folder, so a reading needs no poll.
      // The listing every minute (some 35 system calls) is needed only where
      // the kernel's uevents are not heard; with them, every ten minutes.
      sysfs_(std::make_unique<SysfsPower>(
          SysfsPower::Options{options_.powerSupplyRoot, SysfsPower::kKernelUevents, 60, false, 600})),
      sound_("Kelvo", options_.dataSearch),
      settings_(options_.settingsDirectory, errors, SettingsStore::TellStandardError) {
    app_.exeName = ExecutableBaseName();
    app_.title = "Kelvo";
    app_.helpFile = "KELVO.HLP";
    app_.major = KELVO_VERSION_MAJOR;
    app_.minor = KELVO_VERSION_MINOR;
    app_.revision = KELVO_VERSION_REVISION;
    app_.legalCopyright = KELVO_LEGAL_COPYRIGHT;

    power_ = std::make_unique<PowerReader>(loop_, [reader = sysfs_.get()](SYSTEM_POWER_STATUS& s) { reader->Read(s); });
    ResidentTray::Events events;
    events.callback = [this](HWND window, std::uint32_t callback, std::uint32_t mouse) {
        TrayCallback(window, callback, mouse);
    };
    events.showTip = [this](const std::string& tip, int tx, int ty) {
        if (windows_) windows_->ShowTip(tip, tx, ty);
    };
    events.hideTip = [this] {
        if (windows_) windows_->HideTip();
    };
    tray_ = std::make_unique<ResidentTray>(loop_, x_, art_, ansiCodePage, std::move(events));

    SniTrayCallbacks sni;
    sni.press = [this](const SniPress& press) {
        const std::uint32_t message = press.kind == SniPressKind::Primary     ? WM_LBUTTONDOWN
                                      : press.kind == SniPressKind::Secondary ? WM_MBUTTONDOWN
                                                                              : WM_RBUTTONDOWN;
        tray_->PressFromHost(press.iconId, message, press.x, press.y, press.hostProgram);
    };
    sni.menuItem = [this](MenuItem item) { HostMenuItem(item); };
    sni.menuAboutToShow = [this] {
        if (mainForm_) {
            const auto [start, end] = mainForm_->mnuKelvo_Click();
            sni_->SetMenuChecks(start, end);
        }
        HostMenuOpensOrCloses();
    };
    sni.menuOpenedOrClosed = [this] { HostMenuOpensOrCloses(); };
    sni.hostChanged = [this](bool) { tray_->HostsChanged(); };
    sni_ = std::make_unique<SniTray>(loop_, std::move(sni));
    const auto picture = [this](HICON handle) {
        SniPicture p;
        if (const IconPixels* art = art_.Of(handle)) {
            p.width = art->width;
            p.height = art->height;
            p.argb = art->argb;
        }
        return p;
    };
    ResidentTray::OtherHost host;
    host.available = [this] { return sni_->Available(); };
    host.settled = [this] { return sni_->Settled(); };
    host.add = [this, picture](std::uint32_t id, const ResidentTray::Shown& shown) {
        sni_->Add(id, picture(shown.picture), (shown.flags & NIF_TIP) ? shown.tip : std::string());
        // Without X11 no window of ours can be placed beside the icon: the
        // host shows the menu itself.
        if (!x_ && (shown.flags & NIF_MESSAGE)) sni_->ExportMenu(id, true);
    };
    host.update = [this, picture](std::uint32_t id, const ResidentTray::Shown& shown) {
        sni_->Update(id, picture(shown.picture), (shown.flags & NIF_TIP) ? shown.tip : std::string());
    };
    host.remove = [this](std::uint32_t id) { sni_->Remove(id); };
    tray_->SetStatusNotifier(std::move(host));
    if (x_) {
        foreground_ = std::make_unique<XForeground>(*x_);
        // The main form's window: an X window id like every form's, never shown.
        mainWindow_ = xcb_generate_id(x_->Raw());
        xcb_create_window(x_->Raw(), XCB_COPY_FROM_PARENT, mainWindow_, x_->Root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        x_->Flush();
    }
}

ResidentPlatform::~ResidentPlatform() {
    tray_.reset();
    sni_.reset();
    // A reading stuck in the kernel keeps the watchdog's thread: leave both.
    if (power_) (void)power_.release();
    (void)sysfs_.release();
}

void ResidentPlatform::GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) {
    if (power_->Read(status)) FollowPowerChanges();
}

void ResidentPlatform::FollowPowerChanges() {
    const std::array<int, 2> fds = sysfs_->ChangeDescriptors();
    for (std::size_t i = 0; i < fds.size(); ++i) {
        ChangeWatch& w = powerChanges_[i];
        if (w.fd != fds[i]) {
            // Listed again: a new descriptor.
            if (w.id != 0) loop_.Unwatch(w.id);
            w = ChangeWatch{fds[i], 0, false};
            if (w.fd < 0) continue;
            w.id = loop_.Watch(w.fd, POLLIN, [this, i](short) {
                // The reading drains it; until then the loop need not hear it again.
                sysfs_->NoteChanges();
                loop_.SetEvents(powerChanges_[i].id, 0);
                powerChanges_[i].paused = true;
            });
        } else if (w.paused) {
            loop_.SetEvents(w.id, POLLIN);
            w.paused = false;
        }
    }
}

float ResidentPlatform::Timer() { return static_cast<float>(SecondsSinceLocalMidnight()); }

void ResidentPlatform::Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) {
    tray_->Notify(message, data);
}

void ResidentPlatform::PlaySoundA(std::string_view ansiName) {
    switch (sound_.Play(FromAnsi(ansiName, ansiCodePage))) {
        case SoundOutcome::PlayedFile: break;
        case SoundOutcome::PlayedChime: errors.Raise(err::kFileNotFound); break;
        case SoundOutcome::NoServer:
        case SoundOutcome::GaveUp: errors.Raise(err::kDeviceIO); break;
    }
}

bool ResidentPlatform::NoWindows(const char* what) {
    if (windows_) return false;
    if (!saidNoWindows_) {
        saidNoWindows_ = true;
        std::fprintf(stderr, "kelvo: no window can be shown (%s): the window process is not available\n", what);
    }
    return true;
}

void ResidentPlatform::WinHelpA(HWND, std::string_view helpFile, std::uint32_t command, std::uint32_t) {
    const std::string name = FromAnsi(helpFile, ansiCodePage);
    if (command == HELP_QUIT) {
        if (windows_) windows_->QuitHelp();
    } else if (command == HELP_CONTENTS) {
        if (NoWindows("help")) return;
        windows_->ShowHelp(FindDataFile(name, options_.dataSearch), name);
    }
}

HWND ResidentPlatform::GetForegroundWindow() { return foreground_ ? foreground_->ActiveWindow() : 0; }

void ResidentPlatform::SetForegroundWindow(HWND window) {
    if (foreground_) {
        foreground_->Activate(window);
    } else if (windows_) {
        windows_->ActivateWindow(window);
    }
}

void ResidentPlatform::BringWindowToTop(HWND window) {
    if (foreground_) {
        foreground_->Raise(window);
    } else if (windows_) {
        windows_->RaiseWindow(window);
    }
}

int ResidentPlatform::MsgBox(std::string_view prompt, int style, std::string_view title) {
    if (NoWindows("message box")) return IDOK;
    return windows_->MsgBox(prompt, style, title);
}

void ResidentPlatform::LoadForm(FormId form) {
    if (form == FormId::frmKelvo) {
        if (mainLoaded_ || !mainForm_) return;
        mainLoaded_ = true;
        mainForm_->Load();
        return;
    }
    if (NoWindows(FormName(form)) || !windows_->LoadForm(form)) errors.Raise(err::kOutOfMemory);
}

void ResidentPlatform::ShowForm(FormId form, int modal) {
    if (form == FormId::frmKelvo) {
        LoadForm(form);  // never seen
        return;
    }
    if (NoWindows(FormName(form)) || !windows_->ShowForm(form, modal != 0)) errors.Raise(err::kOutOfMemory);
}

void ResidentPlatform::HideForm(FormId form) {
    if (form != FormId::frmKelvo && windows_) windows_->HideForm(form);
}

void ResidentPlatform::UnloadForm(FormId form) { UnloadFormFor(form, kUnloadReasonFormCode); }

void ResidentPlatform::UnloadFormFor(FormId form, int reason) {
    if (form != FormId::frmKelvo) {
        // The windows' own unload events run in the UI process's link,
        // where the reason is theirs to know.
        if (windows_) windows_->UnloadForm(form);
        return;
    }
    if (!mainLoaded_ || !mainForm_) return;
    mainForm_->QueryUnload(reason);
    mainLoaded_ = false;
    mainForm_->Unload();
}

bool ResidentPlatform::IsFormLoaded(FormId form) {
    if (form == FormId::frmKelvo) return mainLoaded_;
    return windows_ && windows_->IsFormLoaded(form);
}

HWND ResidentPlatform::FormHandle(FormId form) {
    if (form == FormId::frmKelvo) {
        if (!mainLoaded_) return 0;
        // The X window id on X11, so handles mean the same to every
        // program; elsewhere a number of our own.
        return mainWindow_ != 0 ? static_cast<HWND>(mainWindow_) : 1;
    }
    return windows_ ? windows_->FormHandle(form) : 0;
}

void ResidentPlatform::EndProgram() {
    if (options_.endProgram) {
        options_.endProgram();
        return;
    }
    std::fflush(nullptr);
    // A thread stuck in the kernel (a power reading that never returns)
    // would keep the connections, and with them the icons, past the end.
    DropConnections();
    std::_Exit(0);
}

ScreenMetrics ResidentPlatform::Screen() {
    // Asked for at every tray event: the root's size and the desktop's dpi
    // are read once.
    if (screenKnown_) return screen_;
    constexpr double kTwipsPerInch = 1440.0;
    ScreenMetrics m;
    if (x_) {
        const double dpi = x_->DotsPerInch();
        m.twipsPerPixelX = m.twipsPerPixelY = kTwipsPerInch / dpi;
        m.widthTwips = x_->Screen().width_in_pixels * m.twipsPerPixelX;
        m.heightTwips = x_->Screen().height_in_pixels * m.twipsPerPixelY;
    }
    screen_ = m;
    screenKnown_ = true;
    return m;
}

std::string ResidentPlatform::GetSetting(std::string_view app, std::string_view section, std::string_view key,
                                         std::string_view absent) {
    return settings_.Get(app, section, key, absent);
}

void ResidentPlatform::SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                                   std::string_view value) {
    settings_.Save(app, section, key, value);
}

void ResidentPlatform::SaveSettingGroup(std::string_view app, std::string_view section,
                                        std::span<const IniEntry> entries) {
    settings_.Save(app, section, entries);
}

std::optional<XRect> ResidentPlatform::WorkArea() {
    if (!x_) return std::nullopt;
    xcb_connection_t* c = x_->Raw();
    if (workAreaAtom_ == 0) {
        constexpr std::string_view kName = "_NET_WORKAREA";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, kName.size(), kName.data()), nullptr);
        if (!atom) return std::nullopt;
        workAreaAtom_ = atom->atom;
        std::free(atom);
        if (workAreaAtom_ == 0) return std::nullopt;  // no window manager has set it yet
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_->Root(), workAreaAtom_, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<XRect> area;
    // The first desktop's: window managers set the same area for each.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        area = XRect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    }
    std::free(reply);
    return area;
}

MenuAnchor ResidentPlatform::MenuAnchorForPress() {
    const TrayPress& press = tray_->LastPress();
    PressFacts facts;
    if (press.host == TrayHost::XEmbed) facts.slot = press.icon;
    if (press.host == TrayHost::StatusNotifier) {
        facts.activate = PressPoint{press.x, press.y};
        facts.hostPoint = SniHostTraitsOf(press.hostProgram).activatePoint;
    }
    if (x_) {
        facts.screen = XRect{0, 0, x_->Screen().width_in_pixels, x_->Screen().height_in_pixels};
        // Under Xwayland the pointer is not seen over the compositor's
        // bars: QueryPointer tells a stale place there.
        if (!x_->IsXwayland()) {
            xcb_query_pointer_reply_t* at =
                xcb_query_pointer_reply(x_->Raw(), xcb_query_pointer(x_->Raw(), x_->Root()), nullptr);
            if (at) facts.pointer = PressPoint{at->root_x, at->root_y};
            std::free(at);
        }
        facts.workArea = WorkArea();
        x_->Flush();
    }
    return PressAnchor(facts);
}

void ResidentPlatform::HostMenuOpensOrCloses() {
    // The host's menu opens over a message box, which stays modal: the box
    // comes to the front, as a press on an icon whose menu is ours brings it.
    // Again as the menu closes: a host whose menu holds the focus (GNOME
    // Shell) hands it back then to the window that had it before.
    if (windows_ && windows_->MessageBoxOpen()) windows_->RaiseMessageBox();
}

void ResidentPlatform::HostMenuItem(MenuItem item) {
    if (windows_ && windows_->MessageBoxOpen()) {
        // No command while a box is up: the box is brought back instead.
        windows_->RaiseMessageBox();
        return;
    }
    if (mainLoaded_ && mainForm_) mainForm_->Click(item);
}

void ResidentPlatform::TrayCallback(HWND window, std::uint32_t callbackMessage, std::uint32_t mouseMessage) {
    // The callback message reaches the window as its mouse-move event with
    // the mouse message in X, in twips.
    if (callbackMessage != WM_MOUSEMOVE || !mainLoaded_ || !mainForm_) return;
    if (window != FormHandle(FormId::frmKelvo)) return;
    mainForm_->MouseMove(TrayMessageToTwips(mouseMessage, Screen().twipsPerPixelX));
}

}  // namespace kelvo
