// The forms besides the main one: the three alert windows and the two
// dialogs, each with the factory that builds it when it is loaded.
#pragma once

#include <functional>

#include "platform/form_actions.h"
#include "platform/qt/desktop_form.h"

namespace kelvo {

using FormRegistrar = std::function<void(FormId, FormFactory)>;

// Hands a factory for frm30min, frm15min, frm05min, frmStart and frmConfig
// to `add` (a form registry, or a test's host); the forms act through
// `actions`, which outlives them.
void RegisterDialogForms(FormActions& actions, const FormRegistrar& add);

}  // namespace kelvo
