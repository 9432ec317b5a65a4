/*
 * Drives the numbered sequential-file layer against real files in a temporary folder and checks
 * both the bytes written and the error number left behind. A number is opened on a path, written
 * to line by line and closed; failures are read from the shared errors object, not from return
 * values. Because that object outlives a call, the checks clear it before a step whose own number
 * matters.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/seqfile.h"

namespace kelvo {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Text items are quoted, numbers are bare, and commas join them without blanks. CR LF counts as
// one break, so a\r\nb gives a single space, just as a lone LF or CR does.
TEST(WriteForm, ItemsAndLineEnd) {
    EXPECT_EQ(
        SequentialFiles::FormatLine(
            {FileItem::Text("DC"), FileItem::Number(0), FileItem::Number(-5), FileItem::Number(86400)}, CodePage::Utf8),
        "\"DC\",0,-5,86400\r\n");
    // Nothing inside a text item is escaped by the write form itself.
    EXPECT_EQ(SequentialFiles::FormatLine({FileItem::Text("a\"b,c")}, CodePage::Utf8), "\"a\"b,c\"\r\n");
    // The two characters become the four bytes 93 64 8C B9, so the code page changes the text
    // while quotes and line end stay as they are.
    EXPECT_EQ(SequentialFiles::FormatLine({FileItem::Text("電源")}, CodePage::Cp932), "\"\x93\x64\x8C\xB9\"\r\n");
    // A line is one line: a break inside a text item is written as a space.
    EXPECT_EQ(SequentialFiles::FormatLine({FileItem::Text("a\r\nb\nc\rd"), FileItem::Text("\n")}, CodePage::Cp932),
              "\"a b c d\",\" \"\r\n");
}

// errors and cp must stay declared above files: members are initialised in declaration order, and
// files is built from both. Each test gets a fresh fixture, so number 1 starts out free.
struct FilesTest : ::testing::Test {
    ErrorMode errors;
    CodePage cp = CodePage::Utf8;
    SequentialFiles files{errors, cp};
    TempDir dir;
};

TEST_F(FilesTest, OutputTruncatesAndAppendAdds) {
    const std::string path = dir / "f.csv";
    int f = files.FreeFile();
    EXPECT_EQ(f, 1);
    files.Open(f, path, OpenMode::Output);
    files.WriteLine(f, {FileItem::Number(1)});
    files.Close(f);
    files.Open(f, path, OpenMode::Append);
    files.WriteLine(f, {FileItem::Number(2)});
    files.Close(f);
    EXPECT_EQ(ReadFile(path), "1\r\n2\r\n");
    // Opening for Output empties the file by itself; nothing is written before the close.
    files.Open(f, path, OpenMode::Output);
    files.Close(f);
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(errors.Number, 0);
}

TEST_F(FilesTest, ErrorNumbers) {
    const std::string readOnly = dir / "ro.csv";
    { std::ofstream(readOnly) << "x"; }
    // The write permission goes only after the file has its content, since creating it needs that
    // permission.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    // Root (and wine run as root) writes read-only files anyway.
    const bool root = std::ofstream(readOnly, std::ios::app).good();
    // The system's own spelling of a path: backslashes on Windows.
    const std::string nativeMissing = std::filesystem::path(dir / "no/f.csv").make_preferred().string();

    // open and write are the error numbers expected from those two calls, 0 meaning success. The
    // number expected from Close follows from open.
    struct Case {
        const char* what;
        std::string path;
        int open;
        int write;
    };
    // A failed open leaves number 1 unopened, so the write after it gives 52. The full disk
    // differs: it opens with 0 and fails only at the write, with 61.
    const Case cases[] = {
        {"missing folder", dir / "no/f.csv", 76, 52},
        {"missing folder, native separators", nativeMissing, 76, 52},
        {"missing file in a native folder path", std::filesystem::path(dir.path).make_preferred().string() + "/f.csv",
         0, 0},
        {"empty name", "", 52, 52},
        {"a folder", dir.path, 75, 52},
        {"full disk", "/dev/full", 0, 61},
        {"read-only file", readOnly, root ? 0 : 70, root ? 0 : 52},
    };
    for (const Case& c : cases) {
        errors.Clear();
        files.Open(1, c.path, OpenMode::Append);
        EXPECT_EQ(errors.Number, c.open) << c.what;
        errors.Clear();
        files.WriteLine(1, {FileItem::Text("x")});
        EXPECT_EQ(errors.Number, c.write) << c.what;
        errors.Clear();
        // Closing frees number 1 for the next case. After a failed open there is nothing to close,
        // hence 52.
        files.Close(1);
        EXPECT_EQ(errors.Number, c.open == 0 ? 0 : 52) << c.what;
    }
}

TEST_F(FilesTest, KillAndFileNumbers) {
    files.Kill(dir / "none");
    EXPECT_EQ(errors.Number, 53);
    errors.Clear();
    files.Kill(dir.path);
    EXPECT_EQ(errors.Number, 75);
    errors.Clear();
    files.WriteLine(0, {FileItem::Number(1)});
    EXPECT_EQ(errors.Number, 52);
    files.Open(1, dir / "a", OpenMode::Output);
    EXPECT_EQ(files.FreeFile(), 2);
    errors.Clear();
    // The path is a new one, so the 55 comes from number 1 being in use, not from the file.
    files.Open(1, dir / "b", OpenMode::Output);
    EXPECT_EQ(errors.Number, 55);
    files.Close(1);
}

}  // namespace
}  // namespace kelvo
