// How long from the press to the menu on the screen, with the menu in the
// UI process: from the resident's PopupMenu call to the X server mapping
// the menu's window, with no UI process running (it is started for the
// menu) and with one running. Beside them, in the same run, the floor: a
// bare Qt Widgets program that pops up a menu of the same items as soon as
// it starts, from its exec to the same map.
//   ui_menu_latency KELVO-UI FLOOR-PROGRAM [ROUNDS]   (bench/ui-latency)
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/desktop/ui_link.h"
#include "platform/linux/event_loop.h"

using namespace kelvo;
using Clock = std::chrono::steady_clock;

namespace {

// Waits, on the loop, for the server to map a popup (override-redirect)
// window; the time it took from `start`, in milliseconds.
class MapWatch {
public:
    explicit MapWatch(EventLoop& loop) : loop_(loop), display_(XOpenDisplay(nullptr)) {
        if (!display_) {
            std::fprintf(stderr, "no X display\n");
            std::exit(77);
        }
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XFlush(display_);
        watch_ = loop_.Watch(ConnectionNumber(display_), POLLIN, [this](short) { Drain(); });
    }
    ~MapWatch() {
        loop_.Unwatch(watch_);
        XCloseDisplay(display_);
    }
    double WaitFrom(Clock::time_point start) {
        mapped_ = false;
        Drain();
        bool late = false;
        const EventLoop::Id guard = loop_.After(std::chrono::seconds(20), [&late] { late = true; });
        loop_.RunUntil([&] { return mapped_ || late; });
        loop_.Cancel(guard);
        if (!mapped_) {
            std::fprintf(stderr, "the menu never showed\n");
            std::exit(1);
        }
        return std::chrono::duration<double, std::milli>(mappedAt_ - start).count();
    }

private:
    void Drain() {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == MapNotify && e.xmap.override_redirect && !mapped_) {
                mapped_ = true;
                mappedAt_ = Clock::now();
            }
        }
    }
    EventLoop& loop_;
    Display* display_;
    EventLoop::Id watch_ = 0;
    bool mapped_ = false;
    Clock::time_point mappedAt_;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, const std::vector<double>& v, double floor) {
    std::printf("%-40s median %7.1f ms  min %7.1f  max %7.1f  (%.2fx the floor)\n", what, Median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), Median(v) / floor);
}

// Shows the menu through the link and closes it again (nothing chosen).
double MenuThroughLink(EventLoop& loop, MapWatch& maps, UiLink& link) {
    bool answered = false;
    const Clock::time_point start = Clock::now();
    link.PopupMenu(MenuRequest{{}, {200, 200, 22, 22}}, [&](std::optional<MenuItem>) { answered = true; });
    const double ms = maps.WaitFrom(start);
    link.PopupMenu(MenuRequest{}, [](std::optional<MenuItem>) {});
    loop.RunUntil([&] { return answered; });
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ui_menu_latency KELVO-UI FLOOR-PROGRAM [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 15;
    EventLoop loop;
    MapWatch maps(loop);
    std::vector<double> floor, cold, warm;
    for (int i = 0; i < rounds; ++i) {
        // The floor: a bare Qt program started for its menu.
        const Clock::time_point start = Clock::now();
        const pid_t bare = ::fork();
        if (bare == 0) {
            ::execl(argv[2], argv[2], static_cast<char*>(nullptr));
            ::_exit(127);
        }
        floor.push_back(maps.WaitFrom(start));
        ::kill(bare, SIGKILL);
        ::waitpid(bare, nullptr, 0);

        // No UI process: the press starts one.
        UiLinkOptions options;
        options.program = argv[1];
        {
            UiLink link(loop, options);
            cold.push_back(MenuThroughLink(loop, maps, link));
            const pid_t ui = link.UiProcess();
            ::kill(ui, SIGKILL);
            ::waitpid(ui, nullptr, 0);
        }
    }
    {
        UiLinkOptions options;
        options.program = argv[1];
        UiLink link(loop, options);
        MenuThroughLink(loop, maps, link);
        for (int i = 0; i < rounds; ++i)
            warm.push_back(MenuThroughLink(loop, maps, link));
    }
    const double base = Median(floor);
    std::printf("%d rounds each\n", rounds);
    Report("bare Qt program popping up a menu", floor, base);
    Report("menu, no UI process running (target 150)", cold, base);
    Report("menu, UI process running (target 50)", warm, base);
    return 0;
}
