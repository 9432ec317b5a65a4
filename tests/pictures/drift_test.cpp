// The committed pictures are exactly what the generator draws today, so the
// files and the rules in res/ never drift apart.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "res/picture_files.h"
#include "tests/pictures/ico_reader.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

// Owns a new folder for the life of the object, so tests that run at the same time do not share
// files.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kelvo-pictures-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern
        // holds the real path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // A destructor must not throw, so a failed removal is ignored.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Other files in the folder are skipped, because res/ also holds sources. The set makes the
// comparison independent of the order in which the folder is listed.
std::set<std::string> GeneratedKinds(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".ico" || name == kContactSheetName) names.insert(name);
    }
    return names;
}

TEST(PictureDrift, CommittedFilesEqualAFreshRun) {
    TempDir fresh;
    WritePictureFiles(fresh.path());

    const std::set<std::string> generated = GeneratedKinds(fresh.path());
    // 100 pictures and the contact sheet.
    EXPECT_EQ(generated.size(), 101u);
    EXPECT_EQ(GeneratedKinds(ResDir()), generated) << "res/ holds other .ico files than the generator writes";
    for (const std::string& name : generated) {
        // ReadBytes throws on a missing file, which would end the test before the remaining names
        // are compared.
        if (!fs::exists(ResDir() / name)) continue;  // reported above
        EXPECT_TRUE(ReadBytes(ResDir() / name) == ReadBytes(fresh.path() / name))
            << "res/" << name << " differs from what kelvo-make-pictures draws now; "
            << "build the kelvo-update-pictures target and commit res/";
    }
}

// Catches output that depends on the run or on the folder it is written to.
TEST(PictureDrift, TwoRunsWriteTheSameBytes) {
    TempDir first;
    TempDir second;
    WritePictureFiles(first.path());
    WritePictureFiles(second.path());
    for (const std::string& name : GeneratedKinds(first.path()))
        EXPECT_TRUE(ReadBytes(first.path() / name) == ReadBytes(second.path() / name)) << name;
}

TEST(PictureDrift, UnwritableFolderIsReportedByName) {
    TempDir dir;
    // A plain file cannot hold a folder, so creating anything below it fails whatever the user's
    // rights are.
    const fs::path blocker = dir.path() / "a-file";
    { std::ofstream(blocker) << "not a folder"; }
    try {
        WritePictureFiles(blocker / "pictures");
        FAIL() << "writing under a plain file succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("a-file"), std::string::npos) << e.what();
    }
    // The text written above has 12 characters.
    EXPECT_EQ(ReadBytes(blocker).size(), 12u) << "the file in the way is left alone";
}

}  // namespace
}  // namespace kelvo::test
