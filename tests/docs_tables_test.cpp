// The user's documents against the tables they describe: the manual page
// kelvo(1) and the help document KELVO.HLP name the menu's items, the
// settings with their values, the warnings' minutes and the sound files as
// kMenuEntries, kSettings, kWarnings and kPowerSounds have them. Changing a
// table without its documents fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_data.h"
#include "tray/main_form_logic.h"
#include "warn/warning_table.h"

namespace kelvo {
namespace {

std::string Read(const std::string& relative) {
    std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << relative;
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of a manual page's section, up to the next .SH.
std::vector<std::string> Section(const std::string& page, const std::string& name) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : Lines(page)) {
        if (line.rfind(".SH", 0) == 0) {
            inside = line == ".SH " + name;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    EXPECT_FALSE(lines.empty()) << "no section " << name;
    return lines;
}

// A roff line as plain text: the font macro and its quotes dropped.
std::string RoffText(std::string line) {
    // A Japanese term with its English gloss (.JB TERM GLOSS [AFTER]) reads as the term.
    std::smatch term;
    if (std::regex_match(line, term, std::regex(R"re(^\.JB\s+(?:"([^"]*)"|(\S+)).*)re")))
        return term[1].matched ? term[1].str() : term[2].str();
    line = std::regex_replace(line, std::regex(R"(^\.(B|I|BR|IR|RB|RI)\s+)"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    return std::regex_replace(line, std::regex("\""), "");
}

// The tags of a section's .TP entries and the text of each entry.
struct Entry {
    std::string tag;
    std::string text;
};
std::vector<Entry> TaggedEntries(const std::vector<std::string>& section) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section[i] == ".TP" && i + 1 < section.size()) {
            entries.push_back({RoffText(section[++i]), ""});
        } else if (section[i].rfind(".PP", 0) == 0) {
            if (!entries.empty()) entries.back().text += "\n.PP";
        } else if (!entries.empty()) {
            entries.back().text += " " + RoffText(section[i]);
        }
    }
    return entries;
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

const std::regex kSoundFile(R"([A-Z0-9_]+\.WAV)");

std::set<std::string> TableSounds() {
    std::set<std::string> sounds;
    for (const Warning& w : kWarnings)
        sounds.insert(w.sound);
    for (const PowerSound& p : kPowerSounds)
        sounds.insert(p.sound);
    return sounds;
}

// The warnings' minutes, longest first, joined as `separator` and `last` say.
std::string WarningMinutes(const std::string& separator, const std::string& last, const std::string& unit) {
    std::string text;
    for (std::size_t i = 0; i < kWarnings.size(); ++i) {
        if (i > 0) text += i + 1 == kWarnings.size() ? last : separator;
        text += std::to_string(kWarnings[i].fireAt / 60) + unit;
    }
    return text;
}

// A frame's caption without its access key: "電池残量刻み(&S)" is "電池残量刻み".
std::string WithoutAccessKey(const std::string& caption) {
    return std::regex_replace(caption, std::regex(R"(\(&.\)$)"), "");
}

const std::vector<std::string> kNumberWords{"No",  "One",   "Two",   "Three", "Four", "Five",
                                            "Six", "Seven", "Eight", "Nine",  "Ten"};

TEST(ManualPage, TheMenuIsKMenuEntries) {
    // The first list of the description, up to the paragraph after it.
    std::vector<std::string> listed;
    for (const Entry& e : TaggedEntries(Section(Read("man/kelvo.1"), "DESCRIPTION"))) {
        listed.push_back(e.tag);
        if (e.text.find(".PP") != std::string::npos) break;
    }
    std::vector<std::string> captions;
    for (const MenuEntry& m : kMenuEntries)
        captions.emplace_back(m.caption);
    EXPECT_EQ(listed, captions);
}

TEST(ManualPage, TheSettingsAreKSettingsWithTheirValuesAndDefaults) {
    const std::vector<std::string> section = Section(Read("man/kelvo.1"), "SETTINGS");
    ASSERT_LT(kSettingCount, kNumberWords.size());
    EXPECT_EQ(section.front().rfind(kNumberWords[kSettingCount] + " settings", 0), 0u) << section.front();
    const std::vector<Entry> entries = TaggedEntries(section);
    ASSERT_EQ(entries.size(), kSettingCount);
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const Setting& s = kSettings[i];
        const Entry& e = entries[i];
        SCOPED_TRACE(s.key);
        EXPECT_EQ(e.tag, s.key);
        if (s.kind == SettingKind::Boolean) {
            EXPECT_NE(e.text.find(std::string("default is ") + (s.absent != 0 ? "True" : "False")), std::string::npos)
                << e.text;
            continue;
        }
        // "1 (the default), 3 or 5": every option's value, the absent one marked.
        std::string values;
        for (int c = 0; c < s.choiceCount; ++c) {
            const std::int16_t v = s.choices[static_cast<std::size_t>(c)].value;
            if (c > 0) values += c + 1 == s.choiceCount ? " or " : ", ";
            values += std::to_string(v) + (v == s.absent ? " (the default)" : "");
        }
        EXPECT_NE(e.text.find(values), std::string::npos) << "wants \"" << values << "\" in" << e.text;
    }
}

TEST(ManualPage, TheWarningsAndSoundsAreTheTables) {
    const std::string page = Read("man/kelvo.1");
    const std::string warns = "warns when " + WarningMinutes(", ", " and ", "") + " minutes are left";
    EXPECT_NE(page.find(warns), std::string::npos) << warns;
    std::string files;
    for (const std::string& line : Section(page, "FILES"))
        files += line + "\n";
    EXPECT_EQ(Matches(files, kSoundFile), TableSounds());
    EXPECT_EQ(Matches(page, kSoundFile), TableSounds()) << "no other sound anywhere on the page";
}

// The rows of the help document's table that follows `anchor`: its cells.
std::vector<std::vector<std::string>> HelpTable(const std::string& help, const std::string& anchor) {
    const std::size_t at = help.find("<a name=\"" + anchor + "\">");
    EXPECT_NE(at, std::string::npos) << anchor;
    if (at == std::string::npos) return {};
    const std::size_t end = help.find("</table>", at);
    const std::string table = help.substr(at, end - at);
    std::vector<std::vector<std::string>> rows;
    const std::regex row("<tr>(.*?)</tr>"), cell("<td>(.*?)</td>");
    for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r) {
        const std::string cells = (*r)[1];
        std::vector<std::string> values;
        for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator(); ++c)
            values.push_back((*c)[1]);
        if (!values.empty()) rows.push_back(values);  // the heading row has <th>
    }
    return rows;
}

// The text of the help document from `anchor` to the next heading.
std::string HelpPart(const std::string& help, const std::string& anchor) {
    const std::size_t at = help.find("<a name=\"" + anchor + "\">");
    EXPECT_NE(at, std::string::npos) << anchor;
    if (at == std::string::npos) return {};
    return help.substr(at, help.find("<h2>", at) - at);
}

TEST(HelpDocument, TheMenuIsKMenuEntries) {
    std::vector<std::string> listed, captions;
    for (const auto& row : HelpTable(Read("res/help/KELVO.HLP"), "menu"))
        listed.push_back(row.at(0));
    for (const MenuEntry& m : kMenuEntries)
        captions.emplace_back(m.caption);
    EXPECT_EQ(listed, captions);
}

TEST(HelpDocument, TheSettingsAreKSettingsWithTheirOptionsAndKeys) {
    const std::string help = Read("res/help/KELVO.HLP");
    const auto rows = HelpTable(help, "settings");
    ASSERT_EQ(rows.size(), kSettingCount);
    std::string keys;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const Setting& s = kSettings[i];
        SCOPED_TRACE(s.key);
        EXPECT_EQ(rows[i].at(0), WithoutAccessKey(s.caption));
        std::string options;
        for (int c = 0; c < s.choiceCount; ++c)
            options += std::string(c > 0 ? "、" : "") + s.choices[static_cast<std::size_t>(c)].caption;
        EXPECT_EQ(rows[i].at(1), options);
        keys += std::string(i == 0 ? "" : "、") + "<code>" + s.key + "</code>";
    }
    EXPECT_NE(HelpPart(help, "settings").find("キー " + keys + " として"), std::string::npos) << keys;
}

TEST(HelpDocument, TheWarningsAndSoundsAreTheTables) {
    const std::string help = Read("res/help/KELVO.HLP");
    const std::string part = HelpPart(help, "warnings");
    const std::string minutes = "残り時間が " + WarningMinutes("、", "、", " 分") + "になったとき";
    EXPECT_NE(part.find(minutes), std::string::npos) << minutes;
    EXPECT_EQ(Matches(part, kSoundFile), TableSounds());
    EXPECT_EQ(Matches(help, kSoundFile), TableSounds()) << "no other sound anywhere in the document";
}

// Every document of the tree that names sound files: only the tables'
// sounds, and all of them where it names more than one (a list).
TEST(Documents, NameTheTablesSoundsOnly) {
    namespace fs = std::filesystem;
    const fs::path root(KELVO_SOURCE_DIR);
    std::vector<fs::path> documents{root / "README.md", root / "CONTRIBUTING.md", root / "res/help/KELVO.HLP"};
    for (const char* folder : {"docs", "man"})
        for (const fs::directory_entry& e : fs::directory_iterator(root / folder))
            if (e.is_regular_file()) documents.push_back(e.path());
    const std::set<std::string> sounds = TableSounds();
    int lists = 0;
    for (const fs::path& document : documents) {
        const std::string relative = fs::relative(document, root).generic_string();
        SCOPED_TRACE(relative);
        const std::set<std::string> named = Matches(Read(relative), kSoundFile);
        for (const std::string& name : named)
            EXPECT_TRUE(sounds.count(name)) << name << " is no sound of the tables";
        if (named.size() > 1) {
            EXPECT_EQ(named, sounds);
            ++lists;
        }
    }
    EXPECT_GT(lists, 0) << "no document lists the sounds";
}

}  // namespace
}  // namespace kelvo
