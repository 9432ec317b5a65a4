// The log items of the tray menu. What they do belongs to the log
// commands; the menu only calls these.
#pragma once

namespace kelvo {

struct Engine;

void MenuStartLog(Engine& engine);
void MenuEndLog(Engine& engine);

}  // namespace kelvo
