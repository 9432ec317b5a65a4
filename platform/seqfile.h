// Sequential text files, the way the log is written: a file number, delete,
// open for output or append, write one line of items, close. The write form
// is fixed: items joined by commas, text items in double quotes with nothing
// escaped, whole numbers in plain decimal, CR LF at the end of the line, text
// converted to the ANSI code page. A line break inside a text item is
// written as a space, so that a line is always one line. Failures go to the
// error mode; nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/error_mode.h"

namespace kelvo {

struct FileItem {
    bool isText;
    std::string_view text;  // UTF-8, when isText
    std::int64_t number;    // when !isText

    static FileItem Text(std::string_view t) { return {true, t, 0}; }
    static FileItem Number(std::int64_t n) { return {false, {}, n}; }
};

enum class OpenMode { Output, Append };

class SequentialFiles {
public:
    static constexpr int kMaxFiles = 16;

    SequentialFiles(ErrorMode& errors, const CodePage& codePage) : errors_(errors), codePage_(codePage) {
        fds_.fill(-1);
    }
    ~SequentialFiles();
    SequentialFiles(const SequentialFiles&) = delete;
    SequentialFiles& operator=(const SequentialFiles&) = delete;

    // The lowest file number not in use (1..kMaxFiles), or 0 and error 67.
    int FreeFile();
    // Deletes a file; error 53 when there is none.
    void Kill(std::string_view path);
    // A link in the file's own place is refused (error 75), not followed.
    void Open(int fileNumber, std::string_view path, OpenMode mode);
    void WriteLine(int fileNumber, std::initializer_list<FileItem> items);
    void Close(int fileNumber);

    // The bytes WriteLine would write for these items (tests, tools).
    static std::string FormatLine(std::initializer_list<FileItem> items, CodePage cp);

private:
    int* Slot(int fileNumber);

    ErrorMode& errors_;
    const CodePage& codePage_;
    std::array<int, kMaxFiles> fds_;
    std::string line_;  // reused so that writing a line does not allocate
};

// errno of a failed open/write/close/unlink to the run-time error number.
int ErrorNumberFromErrno(int errnoValue, bool opening);

}  // namespace kelvo
