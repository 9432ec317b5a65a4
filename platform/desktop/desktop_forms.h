// Every form the Qt test platform can load, registered with its form
// registry: the Qt main form and the dialogs, in-process.
#pragma once

namespace kelvo {

struct Engine;
class DesktopPlatform;

void RegisterDesktopForms(DesktopPlatform& platform, Engine& engine);

}  // namespace kelvo
