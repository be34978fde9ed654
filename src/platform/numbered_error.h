// Numbered errors: the one kind of failure in VORTELLA. Every channel, file,
// conversion and screen operation that fails throws one; only the error trap
// catches it.
#pragma once

namespace vortella {

struct NumberedError {
  int number;
};

// The numbers the program's operations raise.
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
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

[[noreturn]] inline void RaiseError(int number) { throw NumberedError{number}; }

}  // namespace vortella
