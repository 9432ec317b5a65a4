/*
 * Follows settings from stored text to the engine's fields and back. The two parsers turn text
 * into a value or nothing; ReadSettings fills the fields through them, with a default where a key
 * is absent or unusable, and SaveSettings writes the fields out. Tests that need a real file call
 * UseIniStore first, which sends later saves and reads to an ini file in the given folder.
 */
#include <gtest/gtest.h>

#include <regex>

#include <fstream>

#include "engine_fixture.h"
#include "platform/os_files.h"
#include "settings/settings.h"

namespace kelvo {
namespace {

using testing::EngineTest;
using testing::ReadFile;
using testing::TempDir;

// The whole text must be one signed decimal integer, blanks around it allowed, that fits 16 bits:
// 32767 passes and 32768 gives nothing. A fraction is refused, not rounded, and empty text is
// nothing rather than 0.
TEST(SettingText, Numbers) {
    const std::pair<const char*, std::optional<std::int16_t>> cases[] = {
        {"1", 1},
        {"10", 10},
        {" 5 ", 5},
        {"+3", 3},
        {"-7", -7},
        {"32767", 32767},
        {"-32768", -32768},
        {"32768", std::nullopt},
        {"99999999999", std::nullopt},
        {"", std::nullopt},
        {"2.5", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"-", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseSettingNumber(text), value) << "'" << text << "'";
}

// Words match in any letter case, and a number is true unless it is zero. The number may have a
// fraction here: 0.0 reads as false, though the integer parser refuses 2.5.
TEST(SettingText, Booleans) {
    const std::pair<const char*, std::optional<Bool16>> cases[] = {
        {"True", kTrue},       {"TRUE", kTrue}, {"true", kTrue},         {"False", kFalse},
        {"fAlSe", kFalse},     {"1", kTrue},    {"-1", kTrue},           {"0", kFalse},
        {"2", kTrue},          {"0.0", kFalse}, {"maybe", std::nullopt}, {"", std::nullopt},
        {"yes", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseSettingBoolean(text), value) << "'" << text << "'";
}

class SettingsTest : public EngineTest {};

TEST_F(SettingsTest, AbsentKeysGiveTheDefaults) {
    ReadSettings(engine);
    EXPECT_EQ(S().Step, 1);
    EXPECT_EQ(S().Count, 7);
    EXPECT_EQ(S().Reserve, 0);
    EXPECT_EQ(S().Talk, kFalse);
    EXPECT_EQ(S().Window, kFalse);
}

// Good and bad texts are mixed so that one bad key is seen not to disturb the others: Step becomes
// 2 and Talk true, while Count falls back to 7, Reserve to 0 and Window to false.
TEST_F(SettingsTest, StoredTextIsUsedUnchangedOrFallsBackPerKey) {
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Step", "2"}, {"Count", "banana"}, {"Reserve", "99999999999"}, {"Talk", "-1"}, {"Window", "maybe"}})
        platform.SaveSetting("kelvo", "BATTERY", key, value);
    ReadSettings(engine);
    EXPECT_EQ(S().Step, 2);
    EXPECT_EQ(S().Count, 7);
    EXPECT_EQ(S().Reserve, 0);
    EXPECT_EQ(S().Talk, kTrue);
    EXPECT_EQ(S().Window, kFalse);
}

TEST_F(SettingsTest, SaveWritesAllFiveKeysToTheIniFile) {
    TempDir dir;
    platform.UseIniStore(dir.path);
    // Reading from the still empty folder loads the defaults, which fixes the values the save
    // below must write.
    ReadSettings(engine);
    SaveSettings(engine);
    // A new file ends its lines as the system's own text files do.
    std::string want = "[BATTERY]\nStep=1\nCount=7\nReserve=0\nTalk=False\nWindow=False\n";
    if (os::NativeLineEnd() != "\n") want = std::regex_replace(want, std::regex("\n"), "\r\n");
    EXPECT_EQ(ReadFile(dir / "kelvo.ini"), want);
    S().Step = 5;
    S().Talk = kTrue;
    S().Reserve = 10;
    SaveSettings(engine);
    ReadSettings(engine);
    EXPECT_EQ(S().Step, 5);
    EXPECT_EQ(S().Talk, kTrue);
    EXPECT_EQ(S().Reserve, 10);
}

// Every value the table can give a field (absent-key value, dialog options)
// goes to the store and back unchanged, whatever the setting's kind.
TEST_F(SettingsTest, EveryTableValueSurvivesTheStore) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.key);
        // The absent-key value is checked through the text form alone, without the store, so a
        // setting with no choices is covered too.
        EXPECT_EQ(ParseSetting(setting, SettingText(setting, setting.absent)), setting.absent);
        for (int c = 0; c < setting.choiceCount; ++c) {
            const std::int16_t value = setting.choices[static_cast<std::size_t>(c)].value;
            // field is a pointer to member, so one loop can reach whichever field the table entry
            // names.
            S().*setting.field = value;
            SaveSettings(engine);
            // The field is spoiled after the save; without this, a read that did nothing would
            // still pass.
            S().*setting.field = static_cast<std::int16_t>(value + 1);
            ReadSettings(engine);
            EXPECT_EQ(S().*setting.field, value);
        }
    }
}

// A failed save raises the error number and still tries every key.
TEST_F(SettingsTest, AStoreThatCannotBeWrittenRaisesTheErrorNumber) {
    TempDir dir;
    // A plain file stands where the folder should be, so no ini file can be created below it,
    // whatever rights the test runs with. The temporary stream closes at the end of the statement.
    std::ofstream(dir / "not-a-folder") << "x";
    platform.UseIniStore(dir / "not-a-folder");
    platform.errors.Clear();
    SaveSettings(engine);
    EXPECT_EQ(platform.errors.Number, err::kPermissionDenied);
    // Counts the logged calls that begin with "save ". A total of kSettingCount shows that the
    // first failure did not end the loop.
    std::size_t saves = 0;
    for (const std::string& call : platform.calls)
        saves += call.rfind("save ", 0) == 0;
    EXPECT_EQ(saves, kSettingCount);
}

TEST_F(SettingsTest, ApplicationNameIsTheExecutableName) {
    TempDir dir;
    platform.UseIniStore(dir.path);
    // The name changes after the store is chosen but before the save, and the file is still
    // other.ini: the name is taken when saving, not when UseIniStore runs.
    platform.app.exeName = "other";
    S().Step = 3;
    SaveSettings(engine);
    EXPECT_TRUE(testing::FileExists(dir / "other.ini"));
    EXPECT_FALSE(testing::FileExists(dir / "kelvo.ini"));
}

}  // namespace
}  // namespace kelvo
