#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/ini_store.h"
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
    EXPECT_EQ(IniLookup(text, "BATTERY", "Count"), "5");
    EXPECT_EQ(IniLookup(text, "BATTERY", "Window"), std::nullopt);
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
        {"[BATTERY]\r\nStep=1\r\n", "[BATTERY]\r\nStep=5\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniUpdate(c.before, "BATTERY", "Step", "5"), c.after) << c.before;
}

TEST(IniStoreFiles, WritesCreatesFoldersAndRefusesWhatItCannotRead) {
    TempDir dir;
    const IniStore store(dir / "sub/deeper");
    EXPECT_TRUE(store.Write("kelvo", "BATTERY", "Step", "3"));
    EXPECT_EQ(store.Read("kelvo", "BATTERY", "Step"), "3");
    EXPECT_EQ(ReadFile(store.PathFor("kelvo")), "[BATTERY]\nStep=3\n");

    // A file too large to be settings is neither read nor overwritten.
    const IniStore big(dir.path);
    {
        std::ofstream(big.PathFor("big"), std::ios::binary) << "[BATTERY]\nStep=3\n"
                                                            << std::string(IniStore::kMaxFileBytes, ';');
    }
    EXPECT_EQ(big.Read("big", "BATTERY", "Step"), std::nullopt);
    EXPECT_FALSE(big.Write("big", "BATTERY", "Step", "1"));
    EXPECT_GT(std::filesystem::file_size(big.PathFor("big")), IniStore::kMaxFileBytes);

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
    EXPECT_EQ(ReadFile(store.Ini().PathFor("kelvo")), "[BATTERY]\nStep=3\nCount=5\nTalk=True\n");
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
