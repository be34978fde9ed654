// Numbered errors: the one kind of failure in VORTELLA. Every channel, file,
// conversion and screen operation that fails throws one; only the error trap
// catches it.
//
// Besides its number an error keeps what the system said (errno, or the
// Windows error code) and, once the layers above have added them, the file
// it met, as the run names it and as the host's path, and what was being
// done: the one line on standard error that ends a failed run tells them.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vortella {

struct NumberedError {
  int number;
  int system_error = 0;   // errno or GetLastError(); 0 where the system said nothing
  std::string action{};   // what could not be done: "cannot be replaced"
  std::string dos_path{};   // the file as the run names it: C:\BBS\TXT\VORTELLA.ANS
  std::string host_path{};  // the host's full path of that file
};

// The numbers the program's operations raise, and the message of each, as
// the fatal report and the standard-error line name it.
enum ErrorCode : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kTypeMismatch = 13,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct ErrorText {
  ErrorCode code;
  std::string_view text;
};

inline constexpr ErrorText kErrorTexts[] = {
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kTypeMismatch, "Type mismatch"},
    {kBadFileNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kBadFileMode, "Bad file mode"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEnd, "Input past end of file"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

// The error's message, as the fatal report names it ("Path not found").
constexpr std::string_view ErrorTextFor(int error_number) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == error_number) return entry.text;
  }
  return "Unprintable error";
}

// What the hosts say of a file where the system's own error would mislead.
inline constexpr std::string_view kHeldPastTheWait = "is held by another run past the wait";
inline constexpr std::string_view kNotARegularFile = "is not a regular file";
// A directory on the way to the file is missing or may not be searched.
inline constexpr std::string_view kDirectoryUnreached = "its directory cannot be reached";
inline constexpr std::string_view kHasAnotherName = "has another name besides (a hard link)";
inline constexpr std::string_view kDriveNotMapped = "is on a drive that is not mapped";

[[noreturn]] inline void RaiseError(int number, int system_error = 0, std::string action = {}) {
  throw NumberedError{number, system_error, std::move(action)};
}

// Adds what the error does not name yet: the file, its host path, what
// was being done. What a lower layer said already stands.
inline void NameInError(NumberedError& error, std::string_view dos_path, std::string_view host_path,
                        std::string_view action) {
  if (error.dos_path.empty()) error.dos_path = dos_path;
  if (error.host_path.empty()) error.host_path = host_path;
  if (error.action.empty()) error.action = action;
}

}  // namespace vortella
