// Where the program looks for the files it only names (sounds, the help
// document): the current directory, beside the executable, then
// $XDG_DATA_HOME/kelvo and the kelvo folder of each $XDG_DATA_DIRS entry.
// Names are matched exactly first and then ignoring ASCII case, since they
// come from a case-blind system. No Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct DataSearch {
    std::string currentDirectory = ".";
    std::string executableDirectory;    // "" to skip
    std::vector<std::string> dataDirs;  // already ending in /kelvo, in order

    // The folders of this process, defaults as the XDG base directory rules
    // give them (~/.local/share; /usr/local/share:/usr/share).
    static DataSearch ForThisProcess();
};

// The path of the named regular file in the first folder that has it; ""
// when none has it.
std::string FindDataFile(std::string_view name, const DataSearch& search);

}  // namespace kelvo
