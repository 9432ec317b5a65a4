#include "platform/desktop/sni_menu_layout.h"

namespace kelvo {

namespace {

// Ids of the items are their place in kMenuEntries plus one; the tip line
// and its separator come after, so the items keep their ids either way.
constexpr int kTipLineId = static_cast<int>(kMenuEntries.size()) + 1;
constexpr int kTipSeparatorId = kTipLineId + 1;

// dbusmenu labels take '_' as the mnemonic mark; a plain one is doubled.
std::string Label(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

}  // namespace

SniMenuProperties SniMenuRootProperties() { return {{"children-display", std::string("submenu")}}; }

std::vector<SniMenuNode> SniMenuChildren(const SniMenuState& state) {
    std::vector<SniMenuNode> nodes;
    if (!state.tipLine.empty()) {
        nodes.push_back({kTipLineId, {{"label", Label(state.tipLine)}, {"enabled", false}, {"visible", true}}});
        nodes.push_back({kTipSeparatorId, {{"type", std::string("separator")}, {"visible", true}}});
    }
    for (std::size_t i = 0; i < kMenuEntries.size(); ++i) {
        const MenuEntry& entry = kMenuEntries[i];
        SniMenuNode node{static_cast<int>(i) + 1,
                         {{"label", Label(entry.caption)}, {"enabled", true}, {"visible", true}}};
        // Only the item with the check mark is a toggle: an unchecked one
        // would show an empty box in some hosts.
        const bool checked =
            (entry.item == MenuItem::mnuStart && state.start) || (entry.item == MenuItem::mnuEnd && state.end);
        if (checked) {
            node.properties.emplace_back("toggle-type", std::string("checkmark"));
            node.properties.emplace_back("toggle-state", 1);
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::optional<MenuItem> SniMenuItemOf(int id) {
    if (id < 1 || id > static_cast<int>(kMenuEntries.size())) return std::nullopt;
    return kMenuEntries[static_cast<std::size_t>(id) - 1].item;
}

}  // namespace kelvo
