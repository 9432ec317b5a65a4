// The forms besides the main one: the three alert windows and the two
// dialogs, each with the factory that builds it when it is loaded.
#pragma once

#include <functional>

#include "platform/qt/desktop_form.h"

namespace kelvo {

struct Engine;

using FormRegistrar = std::function<void(FormId, FormFactory)>;

// Hands a factory for frm30min, frm15min, frm05min, frmStart and frmConfig
// to `add` (DesktopPlatform::RegisterForm, or a test's host).
void RegisterDialogForms(Engine& engine, const FormRegistrar& add);

}  // namespace kelvo
