// kelvo's foreground calls on a real X11 desktop (Xvfb with openbox, started
// by on_desktop.py): which window is active, handing the foreground to a
// window of kelvo-ui's and back to another program's, and raising windows.
// Both windows are plain X windows of connections of their own, as kelvo-ui's
// and another program's are.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/resident_platform.h"
#include "platform/desktop/x_connection.h"
#include "platform/linux/event_loop.h"

using namespace kelvo;

namespace {

// A window of another process: its own connection to the X server.
class Window {
public:
    explicit Window(const char* title) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        id_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, root_, 50, 50, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(std::strlen(title)), title);
        xcb_map_window(c_, id_);
        xcb_flush(c_);
    }
    ~Window() { xcb_disconnect(c_); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool Ok() const { return id_ != 0; }
    HWND Id() const { return static_cast<HWND>(id_); }

    // The client windows from bottom to top, as the window manager says.
    std::vector<HWND> Stacking() const {
        std::vector<HWND> order;
        const char name[] = "_NET_CLIENT_LIST_STACKING";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        if (!atom) return order;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        std::free(atom);
        if (!reply) return order;
        const auto* windows = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i)
            order.push_back(static_cast<HWND>(windows[i]));
        std::free(reply);
        return order;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t id_ = 0;
};

bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ResidentForeground, TheForegroundGoesToAWindowAndBackAgain) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X11 desktop; run through on_desktop.py";
    EventLoop loop;
    XConnection x(loop);
    ASSERT_TRUE(x.Ok());
    // A folder of this run's own: the suite may run beside another.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kelvo-resident-foreground-" + std::to_string(::getpid()));
    ResidentOptions options;
    options.powerSupplyRoot = (root / "none").string();
    options.settingsDirectory = (root / "config").string();
    ResidentPlatform platform(CodePage::Utf8, loop, &x, std::move(options));

    Window other("another program");
    ASSERT_TRUE(other.Ok());
    // The window manager gives a new window the focus.
    ASSERT_TRUE(WaitFor([&] { return platform.GetForegroundWindow() == other.Id(); }))
        << "the active window is " << platform.GetForegroundWindow() << ", not " << other.Id();

    Window form("kelvo foreground probe");
    ASSERT_TRUE(form.Ok());
    // Whatever the window manager did with the new window, start from the
    // other program's window in front.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform.SetForegroundWindow(other.Id());
    ASSERT_TRUE(WaitFor([&] { return platform.GetForegroundWindow() == other.Id(); }));
    const HWND previous = platform.GetForegroundWindow();
    platform.SetForegroundWindow(form.Id());
    EXPECT_TRUE(WaitFor([&] { return platform.GetForegroundWindow() == form.Id(); }));

    // Given back to the other program's window.
    platform.SetForegroundWindow(previous);
    EXPECT_TRUE(WaitFor([&] { return platform.GetForegroundWindow() == other.Id(); }));

    // Raising: each in turn ends up on top of the stacking order.
    for (HWND top : {form.Id(), other.Id(), form.Id()}) {
        SCOPED_TRACE(top);
        platform.BringWindowToTop(top);
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<HWND> order = other.Stacking();
            return !order.empty() && order.back() == top;
        }));
    }
}

}  // namespace
