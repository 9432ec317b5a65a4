// A small resident for the link's tests: the poll loop, the link to a UI
// process and an engine whose platform records everything else (power,
// clock, sounds, foreground) and hands every window to the link, as the
// desktop's resident does.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/monitor.h"
#include "platform/desktop/ui_link.h"
#include "platform/linux/event_loop.h"
#include "platform/recording/recording_platform.h"

namespace kelvo::test {

class LinkedPlatform final : public RecordingPlatform {
public:
    LinkedPlatform(EventLoop& loop, UiLinkOptions options) : link(loop, std::move(options)) {}

    void LoadForm(FormId form) override {
        calls.push_back(std::string("load ") + FormName(form));
        if (!link.LoadForm(form)) errors.Raise(err::kOutOfMemory);
    }
    void ShowForm(FormId form, int modal) override {
        calls.push_back(std::string("show ") + FormName(form));
        if (!link.ShowForm(form, modal != 0)) errors.Raise(err::kOutOfMemory);
    }
    void HideForm(FormId form) override { link.HideForm(form); }
    void UnloadForm(FormId form) override {
        calls.push_back(std::string("unload ") + FormName(form));
        link.UnloadForm(form);
    }
    bool IsFormLoaded(FormId form) override { return link.IsFormLoaded(form); }
    HWND FormHandle(FormId form) override { return link.FormHandle(form); }
    int MsgBox(std::string_view prompt, int style, std::string_view title) override {
        const int answer = link.MsgBox(prompt, style, title);
        calls.push_back("msgbox " + std::string(prompt) + " " + std::to_string(style) + " -> " +
                        std::to_string(answer));
        return answer;
    }

    UiLink link;
};

struct TestResident {
    explicit TestResident(UiLinkOptions options) : platform(loop, std::move(options)) {
        platform.link.Attach(engine);
        InitMonitor(engine);
    }

    // Runs the loop until `done`, or until a generous limit that only a
    // broken program reaches; returns `done()`.
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        bool late = false;
        const EventLoop::Id guard = loop.After(limit, [&late] { late = true; });
        loop.RunUntil([&] { return late || done(); });
        loop.Cancel(guard);
        return done();
    }

    EventLoop loop;
    LinkedPlatform platform;
    Engine engine{platform};
};

}  // namespace kelvo::test
