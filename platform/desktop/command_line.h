// kelvo's command line: --help and --version only, answered before any
// display is opened.
#pragma once

namespace kelvo {

inline constexpr int kExitRefused = 2;

// The exit status when the command line is answered (help, version) or
// refused, or -1 to go on and run.
int ReadCommandLine(int argc, char** argv);

}  // namespace kelvo
