// Skip-on-error mode. No service throws: a step that fails records its
// error number here and the caller simply goes on with the next step.
// The numbers are the classic run-time error numbers, so that a caller that
// shows them (or a test) sees the same values on every desktop.
#pragma once

namespace kelvo {

namespace err {
constexpr int kOutOfMemory = 7;  // a form's window could not be made
constexpr int kBadFileNameOrNumber = 52;
constexpr int kFileNotFound = 53;
constexpr int kFileAlreadyOpen = 55;
constexpr int kDeviceIO = 57;
constexpr int kDiskFull = 61;
constexpr int kTooManyFiles = 67;
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;
}  // namespace err

struct ErrorMode {
    int Number = 0;  // the last error number, 0 when none

    void Clear() { Number = 0; }
    void Raise(int number) { Number = number; }
};

}  // namespace kelvo
