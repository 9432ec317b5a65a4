// What must hold of the forms' tables whatever they hold: names and keys
// unique, every control inside its form's client area and its frame, no two
// overlapping, a working option for every stored default. The dialogs are
// drawn from these tables on every desktop, so a new setting, control or
// menu item that breaks one of them fails here before anyone sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_commands.h"
#include "settings/config_options.h"
#include "settings/settings_data.h"
#include "tray/main_form_logic.h"
#include "warn/alert_placement.h"
#include "warn/warning_table.h"

using namespace kelvo;

namespace {

struct Placed {
    std::string name;
    TwipsRect place;
};

std::string Lower(std::string_view text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The letter after the caption's '&', lower case; empty when it has none.
std::string AccessKey(std::string_view caption) {
    const std::size_t amp = caption.find('&');
    return amp == std::string_view::npos || amp + 1 >= caption.size() ? "" : Lower(caption.substr(amp + 1, 1));
}

bool Inside(const TwipsRect& inner, double width, double height) {
    return inner.left >= 0 && inner.top >= 0 && inner.width > 0 && inner.height > 0 &&
           inner.left + inner.width <= width && inner.top + inner.height <= height;
}

// Neighbours may share one pixel's width at 96 dpi: the designed option
// buttons do (615 twips wide, 600 apart), and their captions stop well short
// of their right edges.
constexpr double kSharedEdge = 15;

bool Overlap(const TwipsRect& a, const TwipsRect& b) {
    const double across = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
    const double down = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
    return across > kSharedEdge && down > kSharedEdge;
}

// Every control inside the area and no two of them overlapping.
void ExpectLaidOut(const std::vector<Placed>& controls, double width, double height, const std::string& area) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Placed& c = controls[i];
        EXPECT_TRUE(Inside(c.place, width, height))
            << c.name << " (" << c.place.left << "," << c.place.top << " " << c.place.width << "x" << c.place.height
            << ") is not inside " << area << " (" << width << "x" << height << ")";
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(Overlap(c.place, controls[j].place)) << c.name << " overlaps " << controls[j].name;
    }
}

template <class Names>
void ExpectUnique(const Names& names, const std::string& what) {
    std::set<std::string> seen;
    for (const std::string& n : names)
        EXPECT_TRUE(seen.insert(n).second) << what << " twice: " << n;
}

// The settings dialog's controls straight in its client area: the two
// buttons, then the frames.
std::vector<Placed> ConfigClientControls() {
    std::vector<Placed> controls{{kConfigUpdate.name, kConfigUpdate.place}, {kConfigClose.name, kConfigClose.place}};
    for (const Setting& s : kSettings)
        controls.push_back({s.frame, s.place});
    return controls;
}

}  // namespace

TEST(SettingsTable, KeysOptionsAndNamesAreUnique) {
    std::vector<std::string> keys, options, names, accessKeys;
    for (const Placed& c : ConfigClientControls())
        names.push_back(c.name);
    for (const Setting& s : kSettings) {
        keys.push_back(Lower(s.key));  // the store compares keys without case
        options.emplace_back(s.option);
        accessKeys.push_back(AccessKey(s.caption));
        EXPECT_NE(accessKeys.back(), "") << s.frame << " has no access key: " << s.caption;
        for (int c = 0; c < s.choiceCount; ++c)
            names.emplace_back(s.choices[static_cast<std::size_t>(c)].name);
    }
    for (const ConfigButton* b : {&kConfigUpdate, &kConfigClose})
        if (const std::string key = AccessKey(b->caption); !key.empty()) accessKeys.push_back(key);
    ExpectUnique(keys, "key");
    ExpectUnique(options, "kelvo-replay option");
    ExpectUnique(names, "control name");
    ExpectUnique(accessKeys, "access key");
}

TEST(SettingsTable, EveryStoredDefaultHasItsOwnOption) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.key);
        ASSERT_GE(s.choiceCount, 1);
        ASSERT_LE(static_cast<std::size_t>(s.choiceCount), s.choices.size());
        std::set<std::int16_t> values;
        for (int c = 0; c < s.choiceCount; ++c) {
            const SettingChoice& choice = s.choices[static_cast<std::size_t>(c)];
            EXPECT_TRUE(values.insert(choice.value).second) << "two options stand for " << choice.value;
            EXPECT_NE(std::string_view(choice.caption), "") << choice.name;
            if (s.kind == SettingKind::Boolean) {
                EXPECT_TRUE(choice.value == kTrue || choice.value == kFalse) << choice.name;
            }
        }
        // Otherwise Update, pressed on a store with nothing in it, would
        // save the fall-back instead of the default.
        EXPECT_TRUE(values.count(s.absent)) << "no option for the default " << s.absent;
        for (std::size_t c = static_cast<std::size_t>(s.choiceCount); c < s.choices.size(); ++c)
            EXPECT_EQ(std::string_view(s.choices[c].name), "") << "an option past choiceCount";
    }
}

TEST(SettingsTable, ControlsAreInsideTheClientAreaAndTheirFramesAndApart) {
    ExpectLaidOut(ConfigClientControls(), kConfigClientWidth, kConfigClientHeight, "frmConfig");
    for (const Setting& s : kSettings) {
        std::vector<Placed> options;
        for (int c = 0; c < s.choiceCount; ++c)
            options.push_back(
                {s.choices[static_cast<std::size_t>(c)].name, s.choices[static_cast<std::size_t>(c)].place});
        ExpectLaidOut(options, s.place.width, s.place.height, s.frame);
    }
}

TEST(StartDialogTable, NamesAreUniqueAndControlsInsideAndApart) {
    std::vector<std::string> names;
    std::vector<Placed> controls;
    for (const StartControl& c : kStartControls) {
        names.emplace_back(c.name);
        controls.push_back({c.name, c.place});
    }
    ExpectUnique(names, "control name");
    ExpectLaidOut(controls, kStartClientWidth, kStartClientHeight, "frmStart");
}

TEST(AlertTable, TheButtonIsInsideEveryAlertWindow) {
    ExpectLaidOut({{"cmdOK", kAlertButton}}, kAlertClientWidth, kAlertClientHeight, "the alert window");
    std::vector<std::string> forms, sounds;
    for (const Warning& w : kWarnings) {
        forms.emplace_back(FormName(w.form));
        sounds.emplace_back(Lower(w.sound));  // one file each, whatever the file system's case
        EXPECT_NE(std::string_view(w.buttonText), "") << FormName(w.form);
        EXPECT_GT(w.raiseIntervalMs, 0) << FormName(w.form);
        EXPECT_GT(w.rearmAt, w.fireAt) << FormName(w.form) << " would be given again at once";
    }
    for (const PowerSound& p : kPowerSounds)
        sounds.emplace_back(Lower(p.sound));
    ExpectUnique(forms, "alert window");
    ExpectUnique(sounds, "sound file");
}

TEST(MenuTable, ItemsInTheirOwnOrderWithUniqueNamesAndCaptions) {
    std::vector<std::string> names, captions, accessKeys;
    for (std::size_t i = 0; i < kMenuEntries.size(); ++i) {
        const MenuEntry& m = kMenuEntries[i];
        EXPECT_EQ(static_cast<std::size_t>(m.item), i) << m.name << ": the table is what MenuItem counts by";
        names.emplace_back(m.name);
        captions.emplace_back(m.caption);
        if (const std::string key = AccessKey(m.caption); !key.empty()) accessKeys.push_back(key);
    }
    ExpectUnique(names, "menu item name");
    ExpectUnique(captions, "menu caption");
    ExpectUnique(accessKeys, "menu access key");
}
