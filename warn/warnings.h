// Low-battery warnings and the power-source sounds, as warn/warning_table.h
// lists them.
#pragma once

namespace kelvo {

struct Engine;

void CheckWarnings(Engine& engine);
void PowerSourceSound(Engine& engine);

}  // namespace kelvo
