// The one table from system errors (GetLastError) to the program's numbers.
// The first row that names the operation and the error wins; the rows for
// any error come last. And the system's own text for an error.
#include "platform/host_win32.h"
#include "platform/numbered_error.h"

namespace vortella::win32 {
namespace {

struct ErrorMapping {
  unsigned operations;
  DWORD host_error;
  int number;
};

constexpr DWORD kAnyError = 0xFFFFFFFF;
constexpr unsigned kAnyOpen = kOpenInput | kOpenOutput | kOpenAppend | kOpenRecord | kOpenLock;
constexpr unsigned kCreatingOpen = kOpenOutput | kOpenAppend | kOpenRecord | kOpenLock;
constexpr unsigned kFileWork = kAnyOpen | kPath | kRead | kWrite;
constexpr unsigned kEveryOperation = kFileWork | kSync | kConsole;

constexpr ErrorMapping kErrorTable[] = {
    // Only a name that does not exist is a missing file.
    {kOpenInput, ERROR_FILE_NOT_FOUND, kFileNotFound},
    {kCreatingOpen | kPath, ERROR_FILE_NOT_FOUND, kPathNotFound},
    {kAnyOpen | kPath, ERROR_PATH_NOT_FOUND, kPathNotFound},
    {kAnyOpen | kPath, ERROR_INVALID_DRIVE, kPathNotFound},
    {kAnyOpen | kPath, ERROR_BAD_NETPATH, kPathNotFound},
    {kAnyOpen | kPath, ERROR_BAD_NET_NAME, kPathNotFound},
    {kAnyOpen | kPath, ERROR_DIRECTORY, kPathNotFound},
    {kAnyOpen | kPath, ERROR_INVALID_NAME, kBadFileName},
    {kAnyOpen | kPath, ERROR_BAD_PATHNAME, kBadFileName},
    {kAnyOpen | kPath, ERROR_FILENAME_EXCED_RANGE, kBadFileName},

    {kFileWork, ERROR_SHARING_VIOLATION, kPermissionDenied},
    {kFileWork, ERROR_LOCK_VIOLATION, kPermissionDenied},

    // No handle to open it with (an appending open is refused instead), no
    // room for its directory entry.
    {kOpenInput | kOpenOutput | kOpenRecord | kOpenLock, ERROR_TOO_MANY_OPEN_FILES, kTooManyFiles},
    {kCreatingOpen, ERROR_DISK_FULL, kTooManyFiles},
    {kCreatingOpen, ERROR_HANDLE_DISK_FULL, kTooManyFiles},
    {kCreatingOpen, ERROR_CANNOT_MAKE, kTooManyFiles},

    {kWrite | kSync, ERROR_DISK_FULL, kDiskFull},
    {kWrite | kSync, ERROR_HANDLE_DISK_FULL, kDiskFull},

    // The disk, the device or the network share failed.
    {kEveryOperation, ERROR_NOT_READY, kDeviceIoError},
    {kEveryOperation, ERROR_CRC, kDeviceIoError},
    {kEveryOperation, ERROR_SEEK, kDeviceIoError},
    {kEveryOperation, ERROR_SECTOR_NOT_FOUND, kDeviceIoError},
    {kEveryOperation, ERROR_READ_FAULT, kDeviceIoError},
    {kEveryOperation, ERROR_WRITE_FAULT, kDeviceIoError},
    {kEveryOperation, ERROR_GEN_FAILURE, kDeviceIoError},
    {kEveryOperation, ERROR_IO_DEVICE, kDeviceIoError},
    {kEveryOperation, ERROR_DEV_NOT_EXIST, kDeviceIoError},
    {kEveryOperation, ERROR_NETNAME_DELETED, kDeviceIoError},
    {kEveryOperation, ERROR_UNEXP_NET_ERR, kDeviceIoError},
    {kEveryOperation, ERROR_NETWORK_UNREACHABLE, kDeviceIoError},
    {kEveryOperation, ERROR_SEM_TIMEOUT, kDeviceIoError},
    {kEveryOperation, ERROR_NO_MEDIA_IN_DRIVE, kDeviceIoError},

    {kFileWork, kAnyError, kPathFileAccessError},
    {kSync | kConsole, kAnyError, kDeviceIoError},
};

}  // namespace

int NumberFor(Operation operation, DWORD host_error) {
  for (const ErrorMapping& row : kErrorTable) {
    if ((row.operations & operation) != 0 && (row.host_error == host_error || row.host_error == kAnyError)) {
      return row.number;
    }
  }
  return kDeviceIoError;
}

void RaiseHostError(Operation operation, DWORD host_error) {
  RaiseError(NumberFor(operation, host_error), static_cast<int>(host_error));
}

void RaiseLastError(Operation operation) { RaiseHostError(operation, GetLastError()); }

std::string WindowsHost::SystemErrorText(int system_error) {
  wchar_t text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(system_error), 0, text, sizeof text / sizeof text[0], nullptr);
  // The message ends in a full stop and a line end, which the line it
  // goes into does not need.
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ' ||
                        text[length - 1] == L'.')) {
    --length;
  }
  if (length == 0) return "Windows error " + std::to_string(system_error);
  try {
    return Utf8From(std::wstring(text, length));
  } catch (const NumberedError&) {
    return "Windows error " + std::to_string(system_error);
  }
}

}  // namespace vortella::win32
