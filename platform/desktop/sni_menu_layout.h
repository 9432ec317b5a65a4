// The menu a StatusNotifierItem host draws itself (com.canonical.dbusmenu):
// mnuKelvo's items from kMenuEntries, with the check mark on the log item
// that has one. Where the host shows no tips, the tip's text can lead the
// menu as a line that cannot be chosen.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tray/main_form_logic.h"

namespace kelvo {

struct SniMenuState {
    bool start = false;   // mnuStart's check mark
    bool end = false;     // mnuEnd's
    std::string tipLine;  // UTF-8; empty: no such line
};

using SniMenuValue = std::variant<std::string, bool, int>;
using SniMenuProperties = std::vector<std::pair<std::string, SniMenuValue>>;

struct SniMenuNode {
    int id = 0;
    SniMenuProperties properties;
};

// The root's id; its children follow it in menu order.
inline constexpr int kSniMenuRoot = 0;

// The root's properties.
SniMenuProperties SniMenuRootProperties();
// The root's children in menu order, each with its properties.
std::vector<SniMenuNode> SniMenuChildren(const SniMenuState& state);
// The menu item an id stands for; nothing for the root, the tip line and
// ids that name nothing.
std::optional<MenuItem> SniMenuItemOf(int id);

}  // namespace kelvo
