// kelvo, the resident program: the battery monitor in the notification
// area with no toolkit. Its command line has --help and --version only,
// and it reads no environment variable of its own.
#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "core/monitor.h"
#include "platform/codepage.h"
#include "platform/desktop/command_line.h"
#include "platform/desktop/resident_main_form.h"
#include "platform/desktop/resident_platform.h"
#include "platform/desktop/termination.h"
#include "platform/desktop/ui_windows.h"
#include "platform/desktop/x_connection.h"
#include "platform/linux/event_loop.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/working_set.h"

namespace {

constexpr int kExitNoDisplay = 1;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Whether a Wayland compositor answers at the display named: the icons
// and the menu need none (they go over D-Bus), but the windows do.
bool WaylandAnswers(const std::string& display) {
    std::string path = display;
    if (path.empty() || path[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = runtime + "/" + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // One allocator arena for every thread: the loop's thread allocates
    // little, and an arena of its own would keep pages of its own.
    mallopt(M_ARENA_MAX, 1);
    // A peer that has gone (the X server at the session's end) shows as an
    // error on its connection: SIGPIPE from a write to it would end the
    // program before it can say so and leave as it should.
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "");
    if (const int status = kelvo::ReadCommandLine(argc, argv); status >= 0) return status;

    // The windows follow the toolkit's own choice of platform; the resident
    // uses X11 whenever the windows are X11 windows.
    const std::string x11 = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    const bool windowsOnWayland = Env("QT_QPA_PLATFORM").rfind("wayland", 0) == 0 || (x11.empty() && !wayland.empty());
    if (x11.empty() && wayland.empty()) {
        std::fputs("kelvo: no display to show the icons on: neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
        return kExitNoDisplay;
    }

    kelvo::EventLoop loop;
    std::unique_ptr<kelvo::XConnection> x;
    if (!windowsOnWayland) {
        x = std::make_unique<kelvo::XConnection>(loop, x11);
        if (!x->Ok()) {
            std::fprintf(stderr, "kelvo: cannot open the X display %s\n", x11.c_str());
            return kExitNoDisplay;
        }
        // An X server beside a Wayland compositor is the compositor's Xwayland.
        if (!wayland.empty() && WaylandAnswers(wayland)) x->MarkXwayland();
    } else if (!WaylandAnswers(wayland)) {
        std::fprintf(stderr, "kelvo: cannot connect to the Wayland display %s\n", wayland.c_str());
        return kExitNoDisplay;
    }

    // One kelvo per user and display.
    const std::string shownOn = windowsOnWayland ? wayland : x11;
    kelvo::SingleInstance instance(shownOn);
    if (!instance.First()) {
        std::fprintf(stderr, "kelvo: already running on display %s (%s); not starting a second one\n", shownOn.c_str(),
                     instance.Holder().c_str());
        return 0;
    }

    // At rest the pages only start-up used go back (working_set.h): a while
    // after the start, and each time the windows' process has ended. On
    // the loop's thread.
    kelvo::EventLoop::Id trimTimer = 0;
    const auto trimSoon = [&loop, &trimTimer](std::chrono::milliseconds after) {
        if (trimTimer != 0) loop.Cancel(trimTimer);
        trimTimer = loop.After(after, [&trimTimer] {
            trimTimer = 0;
            kelvo::TrimWorkingSet();
        });
    };

    // Every window is the UI process's; it outlives the platform that uses it.
    kelvo::UiLinkOptions link;
    link.ended = [&trimSoon] { trimSoon(std::chrono::seconds(1)); };
    kelvo::UiWindows windows(loop, std::move(link));
    kelvo::ResidentPlatform platform(kelvo::LocaleCodePage(), loop, x.get());
    kelvo::Engine engine(platform);
    windows.Link().Attach(engine);
    platform.SetWindows(&windows);
    kelvo::FrmKelvoResident frmKelvo(engine, platform);
    platform.SetMainForm(&frmKelvo);
    if (x) {
        // The X server going away ends the session's programs, this one too.
        x->OnBroken([&platform] {
            std::fputs("kelvo: the X display has gone; ending\n", stderr);
            platform.EndProgram();
        });
    }

    // Closed from outside (kill, a task manager): the main form unloads as
    // on Quit, so the icons go with it. A sound playing then is cut short,
    // so that the event loop gets there at once.
    kelvo::TerminationSignals closing(
        [&loop](int fd, std::function<void()> ready) {
            loop.Watch(fd, POLLIN, [ready = std::move(ready)](short) { ready(); });
        },
        [&platform] {
            platform.UnloadFormFor(kelvo::FormId::frmKelvo, kelvo::kUnloadReasonTaskManager);
            platform.EndProgram();
        },
        [&platform] { platform.AbandonSounds(); }, std::chrono::milliseconds(1000), false);

    // The loop on a thread of its own, the signals on the main one: a
    // reading stuck in the kernel holds up whichever thread is reading.
    std::thread monitor([&] {
        platform.LoadForm(kelvo::FormId::frmKelvo);
        trimSoon(std::chrono::seconds(10));
        loop.Run();
        closing.StopServing();
    });
    closing.Serve();
    monitor.join();
    return 0;
}
