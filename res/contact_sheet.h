// All tray pictures on one sheet, enlarged on a checkerboard that shows
// their transparency, each labelled with its name: for checking by eye.
#pragma once

#include <vector>

#include "platform/types.h"
#include "res/png_writer.h"

namespace kelvo {

// The sheet's rows, top to bottom: one per level set, the minute pictures
// six to a row, then the question mark, A C, d c and the application icon.
std::vector<std::vector<HICON>> ContactSheetRows();

IndexedImage DrawContactSheet();

}  // namespace kelvo
