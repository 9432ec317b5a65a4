// Message boxes as a toolkit's are: owned by the form that raised it (or the
// main form), modal to the whole program, and the focus back with the owner
// once it closes. MessageBox alone disables only its owner, and without an
// owner it is not tied to any form and can end up behind one.
#pragma once

#include <windows.h>

#include <functional>

namespace kelvo::win32 {

// Shows the box by `show`, which calls MessageBoxA or MessageBoxW with the
// owner and the extra flags given to it, and returns its answer.
int ShowOwnedMessageBox(::HWND owner, const std::function<int(::HWND owner, UINT flags)>& show);

// The box that is up now, or nullptr: a press on the tray icon brings it
// to the front instead of opening the menu.
::HWND OpenMessageBox();

}  // namespace kelvo::win32
