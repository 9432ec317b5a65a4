// Two tray icons through SniTray on the event loop, driven line by line on
// standard input and telling what happens on standard output, for the
// tests that put it in front of real hosts and watchers:
//   picture <iconId> <picture name>   e.g. "picture 1 img80_5"
//   tip <iconId> <text>               the rest of the line; "tip 2" clears it
//   logging <0|1>                     what the check marks follow
//   export <iconId> <0|1>             the host draws the menu
//   remove <iconId> | quit
// Prints "host 1|0", "logging", "export" (as each is done), "press <iconId> primary|secondary|context <x> <y>
// <program>", "menu <mnuName>", "opening" and "ready" (after the icons were
// added).
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/desktop/sni_tray.h"
#include "platform/linux/event_loop.h"
#include "platform/linux/ico_decode.h"
#include "res/picture_data.h"
#include "tray/main_form_logic.h"
#include "tray/tray_icons.h"

namespace {

using kelvo::SniPicture;

SniPicture Picture(const std::string& name) {
    kelvo::IconPixels px;
    std::string error;
    if (!kelvo::DecodeIco(kelvo::PictureIcoBytesNamed(name), px, error)) {
        std::fprintf(stderr, "sni_tray_probe: picture %s: %s\n", name.c_str(), error.c_str());
        return {};
    }
    return {px.width, px.height, std::move(px.argb)};
}

const char* KindName(kelvo::SniPressKind kind) {
    switch (kind) {
        case kelvo::SniPressKind::Primary: return "primary";
        case kelvo::SniPressKind::Secondary: return "secondary";
        case kelvo::SniPressKind::Context: return "context";
    }
    return "?";
}

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    kelvo::EventLoop loop;
    bool logging = false;
    kelvo::SniTray* trayPtr = nullptr;
    kelvo::SniTrayCallbacks callbacks;
    callbacks.press = [](const kelvo::SniPress& p) {
        Say("press " + std::to_string(p.iconId) + " " + KindName(p.kind) + " " + std::to_string(p.x) + " " +
            std::to_string(p.y) + " " + (p.hostProgram.empty() ? "-" : p.hostProgram));
    };
    callbacks.menuItem = [&](kelvo::MenuItem item) {
        for (const auto& e : kelvo::kMenuEntries)
            if (e.item == item) Say(std::string("menu ") + e.name);
        if (item == kelvo::MenuItem::mnuQuit) loop.Quit();
    };
    callbacks.menuAboutToShow = [&] {
        Say("opening");
        trayPtr->SetMenuChecks(logging, !logging);
    };
    callbacks.hostChanged = [](bool available) { Say(std::string("host ") + (available ? "1" : "0")); };
    kelvo::SniTray tray(loop, callbacks);
    trayPtr = &tray;

    struct State {
        SniPicture picture;
        std::string tip;
    } icons[3] = {{}, {Picture("imgQuestion"), ""}, {Picture("imgQuestion"), ""}};
    tray.Add(kelvo::kLevelIconId, icons[1].picture, icons[1].tip);
    tray.Add(kelvo::kTimeIconId, icons[2].picture, icons[2].tip);
    Say("ready");

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int sfd = signalfd(-1, &signals, SFD_CLOEXEC);
    loop.Watch(sfd, POLLIN, [&](short) { loop.Quit(); });

    std::string pending;
    loop.Watch(STDIN_FILENO, POLLIN, [&](short revents) {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            if (revents & (POLLHUP | POLLERR) || n == 0) loop.Quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::istringstream in(line);
            std::string command;
            unsigned id = 0;
            in >> command;
            if (command == "quit") {
                loop.Quit();
            } else if (command == "logging") {
                in >> logging;
                Say(std::string("logging ") + (logging ? "1" : "0"));
            } else if (command == "picture" && (in >> id) && id >= 1 && id <= 2) {
                std::string name;
                in >> name;
                SniPicture picture = Picture(name);
                if (picture.argb.empty()) continue;  // said on stderr; the icon keeps its picture
                icons[id].picture = std::move(picture);
                tray.Update(id, icons[id].picture, icons[id].tip);
            } else if (command == "tip" && (in >> id) && id >= 1 && id <= 2) {
                std::string rest;
                std::getline(in, rest);
                if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                icons[id].tip = rest;
                tray.Update(id, icons[id].picture, icons[id].tip);
            } else if (command == "export" && (in >> id)) {
                int on = 0;
                in >> on;
                tray.ExportMenu(id, on != 0);
                Say("export " + std::to_string(id) + " " + (on ? "1" : "0"));
            } else if (command == "remove" && (in >> id)) {
                tray.Remove(id);
            } else if (!command.empty()) {
                std::fprintf(stderr, "sni_tray_probe: cannot read: %s\n", line.c_str());
            }
        }
    });
    loop.Run();
    tray.Remove(kelvo::kTimeIconId);
    tray.Remove(kelvo::kLevelIconId);
    return 0;
}
