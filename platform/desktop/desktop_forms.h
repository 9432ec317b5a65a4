// Every form the desktop program can load, registered with the desktop
// platform's form registry.
#pragma once

namespace kelvo {

struct Engine;
class DesktopPlatform;

void RegisterDesktopForms(DesktopPlatform& platform, Engine& engine);

}  // namespace kelvo
