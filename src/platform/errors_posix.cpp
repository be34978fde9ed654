// The one table from errno to the program's error numbers. The first row
// that names the operation and the errno wins; the rows for any errno come
// last. And the system's own text for an errno.
#include <cerrno>
#include <cstring>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

struct ErrorMapping {
  unsigned operations;
  int host_error;
  int number;
};

constexpr int kAnyError = -1;
constexpr unsigned kAnyOpen = kOpenInput | kOpenOutput | kOpenAppend | kOpenRecord | kOpenLock;
constexpr unsigned kCreatingOpen = kOpenOutput | kOpenAppend | kOpenRecord | kOpenLock;
constexpr unsigned kFileWork = kAnyOpen | kPath | kRead | kWrite | kLock;
constexpr unsigned kEveryOperation = kFileWork | kSync | kConsole;

constexpr ErrorMapping kErrorTable[] = {
    // Only a name that does not exist is a missing file; a missing name
    // where a file is to be created is a missing directory.
    {kOpenInput, ENOENT, kFileNotFound},
    {kCreatingOpen | kPath, ENOENT, kPathNotFound},
    {kAnyOpen | kPath, ENOTDIR, kPathNotFound},
    {kAnyOpen | kPath, ENAMETOOLONG, kBadFileName},

    {kFileWork, ETXTBSY, kPermissionDenied},
    {kFileWork, EWOULDBLOCK, kPermissionDenied},

    // No handle to open it with (an appending open is refused instead), no
    // room for another link in its directory.
    {kOpenInput | kOpenOutput | kOpenRecord | kOpenLock, EMFILE, kTooManyFiles},
    {kOpenInput | kOpenOutput | kOpenRecord | kOpenLock, ENFILE, kTooManyFiles},
    {kOpenOutput, EMLINK, kTooManyFiles},

    // The disk or the user's quota is full, of blocks or of files: when a
    // file is made, linked or renamed as much as when it is written.
    {kCreatingOpen | kWrite | kSync, ENOSPC, kDiskFull},
    {kCreatingOpen | kWrite | kSync, EDQUOT, kDiskFull},
    {kWrite, EFBIG, kDiskFull},

    // The disk, the device or the network share failed.
    {kEveryOperation, EIO, kDeviceIoError},
    {kEveryOperation, ESTALE, kDeviceIoError},
    {kEveryOperation, ETIMEDOUT, kDeviceIoError},
    {kEveryOperation, EHOSTDOWN, kDeviceIoError},
    {kEveryOperation, EHOSTUNREACH, kDeviceIoError},
    {kEveryOperation, ENETDOWN, kDeviceIoError},
    {kEveryOperation, ENETUNREACH, kDeviceIoError},
    {kEveryOperation, ENOTCONN, kDeviceIoError},
    {kEveryOperation, ECONNRESET, kDeviceIoError},
    {kEveryOperation, ECONNREFUSED, kDeviceIoError},
    {kEveryOperation, ENOLINK, kDeviceIoError},
    {kEveryOperation, EREMOTEIO, kDeviceIoError},
    {kEveryOperation, ENOMEDIUM, kDeviceIoError},
    {kEveryOperation, EUCLEAN, kDeviceIoError},

    {kFileWork, kAnyError, kPathFileAccessError},
    {kSync | kConsole, kAnyError, kDeviceIoError},
};

}  // namespace

int NumberFor(Operation operation, int host_error) {
  for (const ErrorMapping& row : kErrorTable) {
    if ((row.operations & operation) != 0 && (row.host_error == host_error || row.host_error == kAnyError)) {
      return row.number;
    }
  }
  return kDeviceIoError;
}

void RaiseHostError(Operation operation, int host_error) {
  RaiseError(NumberFor(operation, host_error), host_error);
}

std::string PosixHost::SystemErrorText(int system_error) { return std::strerror(system_error); }

}  // namespace vortella::posix
