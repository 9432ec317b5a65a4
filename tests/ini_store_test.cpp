#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "platform/ini_store.h"
#include "platform/os_files.h"
#include "platform/settings_store.h"

namespace kelvo {
namespace {

using testing::ReadFile;
using testing::TempDir;

TEST(IniText, Lookup) {
    const std::string text =
        "; comment\n[Other]\nStep=9\n[battery]\r\n step = 3 \r\nstep=4\nTalk=\n[BATTERY]\nCount=5\n";
    EXPECT_EQ(IniLookup(text, "BATTERY", "Step"), "3");  // case-blind, trimmed, first wins
    EXPECT_EQ(IniLookup(text, "BATTERY", "Talk"), "");
    // Count stands in a second block of the same section, so the search must go on past the first.
    EXPECT_EQ(IniLookup(text, "BATTERY", "Count"), "5");
    EXPECT_EQ(IniLookup(text, "BATTERY", "Window"), std::nullopt);
    // The length is given because the text begins with a NUL. A header without its closing bracket
    // opens no section.
    EXPECT_EQ(IniLookup(std::string("\0\xFF[BATTERY\nStep=1", 17), "BATTERY", "Step"), std::nullopt);
}

TEST(IniText, UpdateKeepsEverythingElse) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"", "[BATTERY]\nStep=5\n"},
        {"; mine\n[BATTERY]\nCount=7\n\n[X]\na=b\n", "; mine\n[BATTERY]\nCount=7\nStep=5\n\n[X]\na=b\n"},
        {"[BATTERY]\nstep=1\nstep=2\n", "[BATTERY]\nStep=5\nstep=2\n"},
        {"[X]\na=b", "[X]\na=b\n[BATTERY]\nStep=5\n"},
        // Lines end as the file's do: CR LF stays CR LF.
        {"[BATTERY]\r\nStep=1\r\n", "[BATTERY]\r\nStep=5\r\n"},
        {"[BATTERY]\r\nCount=5\r\n", "[BATTERY]\r\nCount=5\r\nStep=5\r\n"},
        {"; mine\r\n", "; mine\r\n[BATTERY]\r\nStep=5\r\n"},
        {"[BATTERY]\r\nCount=5", "[BATTERY]\r\nCount=5\r\nStep=5\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniUpdate(c.before, "BATTERY", "Step", "5"), c.after) << c.before;
    // A new file, or one without a line end, takes the system's own.
    EXPECT_EQ(IniUpdate("", "BATTERY", "Step", "5", "\r\n"), "[BATTERY]\r\nStep=5\r\n");
    EXPECT_EQ(IniUpdate("[X]\na=b", "BATTERY", "Step", "5", "\r\n"), "[X]\na=b\n[BATTERY]\nStep=5\n");
}

// Lines of any length: a megabyte of comment, or a megabyte of value, and
// the other keys are still read, and kept on save.
TEST(IniStoreFiles, LongLinesAreReadAndKept) {
    TempDir dir;
    const IniStore store(dir.path);
    const std::string comment = "; " + std::string(1 << 20, 'x') + "\r\n";
    const std::string value = "Note=" + std::string(1 << 20, 'y') + "\r\n";
    const std::string text = comment + "[BATTERY]\r\n" + value + "Count=5\r\nStep=3\r\n";
    { std::ofstream(store.PathFor("long"), std::ios::binary) << text; }
    EXPECT_EQ(store.Read("long", "BATTERY", "Count"), "5");
    EXPECT_EQ(store.Read("long", "BATTERY", "Note")->size(), std::size_t(1) << 20);
    const IniEntry entries[] = {{"Step", "1"}, {"Talk", "True"}};
    EXPECT_TRUE(store.Write("long", "BATTERY", entries));
    EXPECT_EQ(ReadFile(store.PathFor("long")),
              comment + "[BATTERY]\r\n" + value + "Count=5\r\nStep=1\r\nTalk=True\r\n");
}

TEST(IniStoreFiles, WritesCreatesFoldersAndRefusesWhatItCannotRead) {
    TempDir dir;
    const IniStore store(dir / "sub/deeper");
    EXPECT_TRUE(store.Write("kelvo", "BATTERY", "Step", "3"));
    EXPECT_EQ(store.Read("kelvo", "BATTERY", "Step"), "3");
    const std::string eol(os::NativeLineEnd());
    EXPECT_EQ(ReadFile(store.PathFor("kelvo")), "[BATTERY]" + eol + "Step=3" + eol);

    // A file too large to be settings is neither read nor overwritten.
    std::vector<std::string> told;
    IniStore big(dir.path);
    big.onRefused = [&](const std::string& message) { told.push_back(message); };
    {
        std::ofstream(big.PathFor("big"), std::ios::binary) << "[BATTERY]\nStep=3\n"
                                                            << std::string(IniStore::kMaxFileBytes, ';');
    }
    EXPECT_EQ(big.Read("big", "BATTERY", "Step"), std::nullopt);
    EXPECT_FALSE(big.Write("big", "BATTERY", "Step", "1"));
    EXPECT_GT(std::filesystem::file_size(big.PathFor("big")), IniStore::kMaxFileBytes);
    // Said once, naming the file and what happens to it.
    ASSERT_EQ(told.size(), std::size_t(1));
    EXPECT_NE(told[0].find(big.PathFor("big")), std::string::npos);
    EXPECT_NE(told[0].find("default settings are used"), std::string::npos);

    // A folder in the place of the file.
    std::filesystem::create_directory(big.PathFor("dir"));
    EXPECT_EQ(big.Read("dir", "BATTERY", "Step"), std::nullopt);
    EXPECT_FALSE(big.Write("dir", "BATTERY", "Step", "1"));
}

// The store every platform answers the settings calls with: absent keys
// read as the caller's value, a save that cannot be written raises 70 and
// is told with the file's path, and a save that works leaves the error
// number as it was.
std::vector<std::string> told;
void Tell(const std::string& message) { told.push_back(message); }

TEST(SettingsStore, AbsentValuesFailedSavesAndWhatIsTold) {
    TempDir dir;
    ErrorMode errors;
    told.clear();
    SettingsStore store(dir.path, errors, Tell);
    EXPECT_EQ(store.Get("kelvo", "BATTERY", "Step", "1"), "1");
    errors.Raise(err::kFileNotFound);
    store.Save("kelvo", "BATTERY", "Step", "3");
    const IniEntry both[] = {{"Count", "5"}, {"Talk", "True"}};
    store.Save("kelvo", "BATTERY", both);
    EXPECT_EQ(errors.Number, err::kFileNotFound);
    EXPECT_EQ(store.Get("kelvo", "battery", "step", "1"), "3");
    const std::string eol(os::NativeLineEnd());
    EXPECT_EQ(ReadFile(store.Ini().PathFor("kelvo")),
              "[BATTERY]" + eol + "Step=3" + eol + "Count=5" + eol + "Talk=True" + eol);
    EXPECT_TRUE(told.empty());

    // A folder where the file would be: neither call writes.
    std::filesystem::create_directory(store.Ini().PathFor("dir"));
    const std::string expected = "kelvo: the settings could not be saved to " + store.Ini().PathFor("dir");
    errors.Clear();
    store.Save("dir", "BATTERY", "Step", "3");
    EXPECT_EQ(errors.Number, err::kPermissionDenied);
    errors.Clear();
    store.Save("dir", "BATTERY", both);
    EXPECT_EQ(errors.Number, err::kPermissionDenied);
    EXPECT_EQ(told, (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(store.Get("dir", "BATTERY", "Step", "absent"), "absent");

    SettingsStore silent(dir.path, errors);
    silent.Save("dir", "BATTERY", "Step", "3");
    EXPECT_EQ(told.size(), 2u);
}

}  // namespace
}  // namespace kelvo
