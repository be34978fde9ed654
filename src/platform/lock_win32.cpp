// The node lock on Windows, which keeps the runs of a board's nodes from
// reading and replacing the list at the same time: the lock file held open
// shut to other writers. Any spelling of the output directory (another
// drive letter, a network name, a short name) opens the same file, and the
// system lets it go however the process ends. The file is created with the
// output directory's permissions and never removed.
#include "platform/host_win32.h"
#include "platform/numbered_error.h"

namespace vortella::win32 {

void WindowsHost::HoldLock(const std::string& lock_path, const std::string& /*model_path*/, int timeout_seconds) {
  ReleaseLock();
  const std::wstring path = WideFrom(lock_path, CP_UTF8);
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  // Only another holder is waited for; any other refusal ends the wait.
  Retry(static_cast<ULONGLONG>(timeout_seconds) * 1000, [&] {
    handle = Create(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle != INVALID_HANDLE_VALUE) return true;
    error = GetLastError();
    return error != ERROR_SHARING_VIOLATION;
  });
  if (handle == INVALID_HANDLE_VALUE) {
    if (error == ERROR_SHARING_VIOLATION) RaiseError(kPermissionDenied);
    RaiseHostError(kOpenLock, error);
  }
  RequireRegularFile(handle, kOpenLock, true);
  lock_ = handle;
}

void WindowsHost::ReleaseLock() {
  if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
  lock_ = INVALID_HANDLE_VALUE;
}

}  // namespace vortella::win32
