// One form on the desktop: its window and its events, as the form registry
// (platform/qt/form_registry.h) runs them.
#pragma once

#include <functional>
#include <memory>

#include "platform/types.h"

class QWidget;

namespace kelvo {

// Load runs once when the form is loaded, QueryUnload and Unload when it is
// unloaded, and MouseMove when a tray icon that names the form's window
// reports mouse activity.
class DesktopForm {
public:
    virtual ~DesktopForm() = default;
    virtual QWidget& Window() = 0;
    virtual void Load() {}
    virtual void QueryUnload(int /*reason*/) {}
    virtual void Unload() {}
    // x and y in twips; the tray callback puts the mouse message number,
    // in pixels, into x.
    virtual void MouseMove(int /*button*/, int /*shift*/, float /*x*/, float /*y*/) {}
};

using FormFactory = std::function<std::unique_ptr<DesktopForm>()>;

}  // namespace kelvo
