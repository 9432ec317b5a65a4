#include "tray/menu_commands.h"

#include "core/monitor.h"

namespace kelvo {

// TODO(log commands): call the log commands' mnuStart handler (a message
// when logging is on, else the start dialog frmStart) once they exist.
// Until then the item does nothing.
void MenuStartLog(Engine&) {}

// TODO(log commands): call the log commands' mnuEnd handler (the stop
// question, then StopLog) once they exist. Until then the item does nothing.
void MenuEndLog(Engine&) {}

}  // namespace kelvo
