// The host on Windows.
//
// Paths are the system's own DOS paths: the drives are the system's drives,
// the current drive and directory are the process's, and a path is completed
// the way the system completes it (the current directory of a drive that is
// not current comes from the process's environment, "." and ".." never climb
// above a root, "/" is a separator as well as "\"). The bytes of a path are
// read in the OEM code page, as DOS read them. The full path is upper-cased:
// the file systems compare names without regard to case, so one file always
// gives one text, which is what the already-open test compares. The text is
// kept in UTF-8 so that it turns back into the same wide path.
//
// Files are opened with the system's default sharing (others may read and
// write). A file opened for replacement is written as a stand-in beside its
// target, marked for deletion while it is written (so a process that dies
// leaves nothing behind), and put in the target's place at close: flushed to
// the disk, unmarked, and moved over the target with the write-through
// replace. A kill at any moment leaves the target entirely old or entirely
// new.
//
// The lock on a directory is a named mutex made from its full path: the
// system hands an abandoned mutex on when the process holding it dies.
//
// Standard output is written as bytes with no code-page conversion. When it
// is a console, the screen is driven through the console's virtual-terminal
// mode (the same sequences as a terminal's), or through the console calls
// where that mode is missing.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/numbered_error.h"
#include "platform/cursor.h"
#include "platform/host.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif

namespace vortella {
namespace {

// How long a run waits for another that is appending to the same file.
constexpr int kAppendLockSeconds = 10;

// What the host was doing when it failed: the same system error means
// different numbers for different operations.
enum class Operation { kOpenInput, kOpenOutput, kOpenAppend, kOpenRecord, kRead, kWrite, kSync, kConsole };

struct ErrorMapping {
  Operation operation;
  DWORD host_error;
  int number;
};

constexpr DWORD kAnyError = 0xFFFFFFFF;

// The one table from system errors (GetLastError) to the program's error
// numbers. The first row that matches the operation and the error wins; the
// last row of each operation is its fallback.
constexpr ErrorMapping kErrorTable[] = {
    {Operation::kOpenInput, ERROR_FILE_NOT_FOUND, kFileNotFound},
    {Operation::kOpenInput, ERROR_PATH_NOT_FOUND, kPathNotFound},
    {Operation::kOpenInput, ERROR_INVALID_DRIVE, kPathNotFound},
    {Operation::kOpenInput, ERROR_BAD_NETPATH, kPathNotFound},
    {Operation::kOpenInput, ERROR_BAD_NET_NAME, kPathNotFound},
    {Operation::kOpenInput, ERROR_DIRECTORY, kPathNotFound},
    {Operation::kOpenInput, ERROR_ACCESS_DENIED, kPathFileAccessError},
    {Operation::kOpenInput, ERROR_SHARING_VIOLATION, kPermissionDenied},
    {Operation::kOpenInput, ERROR_LOCK_VIOLATION, kPermissionDenied},
    {Operation::kOpenInput, ERROR_INVALID_NAME, kBadFileName},
    {Operation::kOpenInput, ERROR_BAD_PATHNAME, kBadFileName},
    {Operation::kOpenInput, ERROR_FILENAME_EXCED_RANGE, kBadFileName},
    {Operation::kOpenInput, kAnyError, kFileNotFound},

    {Operation::kOpenOutput, ERROR_PATH_NOT_FOUND, kPathNotFound},
    {Operation::kOpenOutput, ERROR_INVALID_DRIVE, kPathNotFound},
    {Operation::kOpenOutput, ERROR_BAD_NETPATH, kPathNotFound},
    {Operation::kOpenOutput, ERROR_BAD_NET_NAME, kPathNotFound},
    {Operation::kOpenOutput, ERROR_DIRECTORY, kPathNotFound},
    {Operation::kOpenOutput, ERROR_SHARING_VIOLATION, kPermissionDenied},
    {Operation::kOpenOutput, ERROR_LOCK_VIOLATION, kPermissionDenied},
    {Operation::kOpenOutput, ERROR_TOO_MANY_OPEN_FILES, kTooManyFiles},
    {Operation::kOpenOutput, ERROR_DISK_FULL, kTooManyFiles},
    {Operation::kOpenOutput, ERROR_HANDLE_DISK_FULL, kTooManyFiles},
    {Operation::kOpenOutput, ERROR_CANNOT_MAKE, kTooManyFiles},
    {Operation::kOpenOutput, ERROR_INVALID_NAME, kBadFileName},
    {Operation::kOpenOutput, ERROR_BAD_PATHNAME, kBadFileName},
    {Operation::kOpenOutput, ERROR_FILENAME_EXCED_RANGE, kBadFileName},
    {Operation::kOpenOutput, kAnyError, kPathFileAccessError},

    // As output, except that a want of file handles is a refusal (75).
    {Operation::kOpenAppend, ERROR_PATH_NOT_FOUND, kPathNotFound},
    {Operation::kOpenAppend, ERROR_INVALID_DRIVE, kPathNotFound},
    {Operation::kOpenAppend, ERROR_BAD_NETPATH, kPathNotFound},
    {Operation::kOpenAppend, ERROR_BAD_NET_NAME, kPathNotFound},
    {Operation::kOpenAppend, ERROR_DIRECTORY, kPathNotFound},
    {Operation::kOpenAppend, ERROR_SHARING_VIOLATION, kPermissionDenied},
    {Operation::kOpenAppend, ERROR_LOCK_VIOLATION, kPermissionDenied},
    {Operation::kOpenAppend, ERROR_DISK_FULL, kTooManyFiles},
    {Operation::kOpenAppend, ERROR_HANDLE_DISK_FULL, kTooManyFiles},
    {Operation::kOpenAppend, ERROR_CANNOT_MAKE, kTooManyFiles},
    {Operation::kOpenAppend, ERROR_INVALID_NAME, kBadFileName},
    {Operation::kOpenAppend, ERROR_BAD_PATHNAME, kBadFileName},
    {Operation::kOpenAppend, ERROR_FILENAME_EXCED_RANGE, kBadFileName},
    {Operation::kOpenAppend, kAnyError, kPathFileAccessError},

    {Operation::kOpenRecord, ERROR_PATH_NOT_FOUND, kPathNotFound},
    {Operation::kOpenRecord, ERROR_INVALID_DRIVE, kPathNotFound},
    {Operation::kOpenRecord, ERROR_BAD_NETPATH, kPathNotFound},
    {Operation::kOpenRecord, ERROR_BAD_NET_NAME, kPathNotFound},
    {Operation::kOpenRecord, ERROR_DIRECTORY, kPathNotFound},
    {Operation::kOpenRecord, ERROR_SHARING_VIOLATION, kPermissionDenied},
    {Operation::kOpenRecord, ERROR_LOCK_VIOLATION, kPermissionDenied},
    {Operation::kOpenRecord, ERROR_TOO_MANY_OPEN_FILES, kTooManyFiles},
    {Operation::kOpenRecord, ERROR_DISK_FULL, kTooManyFiles},
    {Operation::kOpenRecord, ERROR_HANDLE_DISK_FULL, kTooManyFiles},
    {Operation::kOpenRecord, ERROR_CANNOT_MAKE, kTooManyFiles},
    {Operation::kOpenRecord, ERROR_INVALID_NAME, kBadFileName},
    {Operation::kOpenRecord, ERROR_BAD_PATHNAME, kBadFileName},
    {Operation::kOpenRecord, ERROR_FILENAME_EXCED_RANGE, kBadFileName},
    {Operation::kOpenRecord, kAnyError, kPathFileAccessError},

    {Operation::kRead, ERROR_LOCK_VIOLATION, kPermissionDenied},
    {Operation::kRead, ERROR_SHARING_VIOLATION, kPermissionDenied},
    {Operation::kRead, ERROR_NOT_READY, kDeviceIoError},
    {Operation::kRead, ERROR_CRC, kDeviceIoError},
    {Operation::kRead, ERROR_SEEK, kDeviceIoError},
    {Operation::kRead, ERROR_SECTOR_NOT_FOUND, kDeviceIoError},
    {Operation::kRead, ERROR_READ_FAULT, kDeviceIoError},
    {Operation::kRead, ERROR_GEN_FAILURE, kDeviceIoError},
    {Operation::kRead, ERROR_IO_DEVICE, kDeviceIoError},
    {Operation::kRead, kAnyError, kPathFileAccessError},

    {Operation::kWrite, ERROR_DISK_FULL, kDiskFull},
    {Operation::kWrite, ERROR_HANDLE_DISK_FULL, kDiskFull},
    {Operation::kWrite, ERROR_LOCK_VIOLATION, kPermissionDenied},
    {Operation::kWrite, ERROR_SHARING_VIOLATION, kPermissionDenied},
    {Operation::kWrite, ERROR_NOT_READY, kDeviceIoError},
    {Operation::kWrite, ERROR_CRC, kDeviceIoError},
    {Operation::kWrite, ERROR_SEEK, kDeviceIoError},
    {Operation::kWrite, ERROR_SECTOR_NOT_FOUND, kDeviceIoError},
    {Operation::kWrite, ERROR_WRITE_FAULT, kDeviceIoError},
    {Operation::kWrite, ERROR_GEN_FAILURE, kDeviceIoError},
    {Operation::kWrite, ERROR_IO_DEVICE, kDeviceIoError},
    {Operation::kWrite, kAnyError, kPathFileAccessError},

    {Operation::kSync, ERROR_DISK_FULL, kDiskFull},
    {Operation::kSync, ERROR_HANDLE_DISK_FULL, kDiskFull},
    {Operation::kSync, kAnyError, kDeviceIoError},

    {Operation::kConsole, kAnyError, kDeviceIoError},
};

[[noreturn]] void RaiseHostError(Operation operation, DWORD host_error) {
  for (const ErrorMapping& row : kErrorTable) {
    if (row.operation == operation && (row.host_error == host_error || row.host_error == kAnyError)) {
      RaiseError(row.number);
    }
  }
  RaiseError(kDeviceIoError);
}

[[noreturn]] void RaiseLastError(Operation operation) { RaiseHostError(operation, GetLastError()); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring WideFrom(std::string_view text, UINT code_page) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) RaiseError(kBadFileName);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8From(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) RaiseError(kBadFileName);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::wstring HostPathOf(const std::string& full_path) { return WideFrom(full_path, CP_UTF8); }

// The path completed by the system with the process's current drive and
// directories.
std::wstring FullPathOf(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) RaiseError(kBadFileName);
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

bool IsDevicePath(const std::wstring& full) {
  return full.size() >= 4 && IsSeparator(full[0]) && IsSeparator(full[1]) && (full[2] == L'.' || full[2] == L'?') &&
         IsSeparator(full[3]);
}

// Where the directory part of a full path ends: the index of the separator
// before the name.
std::size_t NameStart(const std::wstring& full) {
  std::size_t separator = full.find_last_of(L"\\/");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

// A directory on the way that does not exist is a missing path (76), as is
// a file standing where a directory should be. Refusals are left for the
// open that follows to report.
void RequireDirectoryPart(const std::wstring& full) {
  if (IsDevicePath(full)) return;
  std::size_t start = NameStart(full);
  if (start == 0) return;
  // The directory part of a root is the root itself.
  std::wstring directory = full.substr(0, start);
  DWORD attributes = GetFileAttributesW(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) RaiseError(kPathNotFound);
    for (const ErrorMapping& row : kErrorTable) {
      if (row.operation == Operation::kOpenInput && row.host_error == error &&
          (row.number == kPathNotFound || row.number == kBadFileName)) {
        RaiseError(row.number);
      }
    }
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) RaiseError(kPathNotFound);
}

constexpr DWORD kDefaultSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE Create(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  return CreateFileW(path.c_str(), access, sharing, nullptr, disposition, flags, nullptr);
}

// A stand-in marked for deletion goes with the last handle on it, however
// the process ends.
bool MarkForDeletion(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A 64-bit FNV-1a digest, for naming a lock after a path of any length.
std::uint64_t Digest(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

struct OpenFileRecord {
  HostFile id = 0;
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileAccess access = FileAccess::kInput;
  bool written = false;
  std::wstring target;     // kReplace: the file to replace
  std::wstring temporary;  // kReplace: the stand-in written instead
  bool marked = false;     // kReplace: the stand-in is marked for deletion
};

class WindowsHost final : public Host {
 public:
  WindowsHost() {
    // A drive without its medium fails the call instead of asking on the
    // screen: this program runs unattended.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    output_is_display_ = output_ != nullptr && output_ != INVALID_HANDLE_VALUE && GetConsoleMode(output_, &mode) != 0;
    if (output_is_display_) {
      saved_output_mode_ = mode;
      terminal_sequences_ =
          SetConsoleMode(output_, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                      DISABLE_NEWLINE_AUTO_RETURN) != 0;
    }
    input_is_terminal_ = input_ != nullptr && input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &mode) != 0;
  }

  std::string ResolvePath(std::string_view dos_path) override {
    if (dos_path.find('\0') != std::string_view::npos) RaiseError(kBadFileName);
    std::wstring full = FullPathOf(WideFrom(dos_path, CP_OEMCP));
    // A directory is named with or without its closing separator; a root
    // keeps it.
    while (full.size() > 1 && IsSeparator(full.back()) && NameStart(full) > 3) full.pop_back();
    CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    RequireDirectoryPart(full);
    return Utf8From(full);
  }

  HostFile OpenFile(const std::string& full_path, FileAccess access) override {
    std::wstring path = HostPathOf(full_path);
    switch (access) {
      case FileAccess::kInput:
        return Remember(OpenInput(path), access);
      case FileAccess::kReplace:
        return OpenReplacement(path);
      case FileAccess::kAppend:
        return Remember(OpenAppend(path), access);
      case FileAccess::kRecord:
        return Remember(OpenRecord(path), access);
    }
    RaiseError(kBadFileMode);
  }

  std::size_t ReadFile(HostFile file, char* buffer, std::size_t size) override {
    HANDLE handle = HandleOf(file);
    DWORD got = 0;
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    if (::ReadFile(handle, buffer, wanted, &got, nullptr) != 0) return got;
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    RaiseHostError(Operation::kRead, error);
  }

  void WriteFile(HostFile file, const char* bytes, std::size_t size) override {
    OpenFileRecord* record = Find(file);
    if (record == nullptr) RaiseHostError(Operation::kWrite, ERROR_INVALID_HANDLE);
    record->written = true;
    WriteAll(record->handle, bytes, size, Operation::kWrite);
  }

  std::uint64_t FileSize(HostFile file) override {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(HandleOf(file), &size) == 0) RaiseLastError(Operation::kRead);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void SeekFile(HostFile file, std::uint64_t offset) override {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(HandleOf(file), position, nullptr, FILE_BEGIN) == 0) RaiseLastError(Operation::kRead);
  }

  void CloseFile(HostFile file) override {
    OpenFileRecord record = Forget(file);
    if (record.handle == INVALID_HANDLE_VALUE) return;
    if (record.access == FileAccess::kReplace) {
      Replace(record);
      return;
    }
    DWORD flush_error = 0;
    if (record.written && FlushFileBuffers(record.handle) == 0) flush_error = GetLastError();
    CloseHandle(record.handle);
    // Devices (NUL and the like) have nothing to flush.
    if (flush_error != 0 && flush_error != ERROR_INVALID_FUNCTION && flush_error != ERROR_INVALID_HANDLE) {
      RaiseHostError(Operation::kSync, flush_error);
    }
  }

  void DiscardFile(HostFile file) override {
    OpenFileRecord record = Forget(file);
    if (record.handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(record.handle);
    if (!record.temporary.empty() && !record.marked) DeleteFileW(record.temporary.c_str());
  }

  // Every replacement was moved into place with write-through, and every
  // written file was flushed when it was closed: nothing is left to commit.
  void CommitWrites() override {}

  void LockDirectory(const std::string& full_path, int timeout_seconds) override {
    char name[64];
    std::snprintf(name, sizeof name, "VORTELLA.LOCK.%016llx", static_cast<unsigned long long>(Digest(full_path)));
    HANDLE mutex = OpenLockMutex(L"Global\\" + WideFrom(name, CP_UTF8));
    if (mutex == nullptr) mutex = OpenLockMutex(L"Local\\" + WideFrom(name, CP_UTF8));
    if (mutex == nullptr) return;  // no locking here: go on unlocked
    // Held until the process ends; the system lets it go then, however the
    // process ends.
    DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(timeout_seconds) * 1000);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return;
    CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) RaiseError(kPermissionDenied);
  }

  void WriteOutput(std::string_view bytes) override {
    WriteAll(output_, bytes.data(), bytes.size(), Operation::kConsole);
    if (output_is_display_ && terminal_sequences_) AdvanceCursor(cursor_, DisplaySize(), bytes);
  }

  bool OutputIsDisplay() override { return output_is_display_; }
  bool InputIsTerminal() override { return input_is_terminal_; }

  ScreenSize DisplaySize() override {
    if (size_.rows == 0) {
      CONSOLE_SCREEN_BUFFER_INFO info{};
      if (output_is_display_ && GetConsoleScreenBufferInfo(output_, &info) != 0) {
        size_ = {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
      }
      if (size_.rows <= 0 || size_.columns <= 0) size_ = {25, 80};
    }
    return size_;
  }

  CursorPosition Cursor() override {
    if (terminal_sequences_) return cursor_;
    // Without the terminal sequences the console moves the cursor itself.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!output_is_display_ || GetConsoleScreenBufferInfo(output_, &info) == 0) return cursor_;
    return {info.dwCursorPosition.Y - info.srWindow.Top + 1, info.dwCursorPosition.X - info.srWindow.Left + 1};
  }

  void ClearDisplay() override {
    if (!output_is_display_) return;
    if (terminal_sequences_) {
      WriteAll(output_, "\x1b[2J\x1b[H", 7, Operation::kConsole);
    } else {
      ClearWindow();
    }
    cursor_ = {1, 1};
  }

  void MoveCursor(int row, int column) override {
    if (!output_is_display_) return;
    if (terminal_sequences_) {
      char sequence[32];
      int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
      WriteAll(output_, sequence, static_cast<std::size_t>(length), Operation::kConsole);
    } else {
      CONSOLE_SCREEN_BUFFER_INFO info{};
      if (GetConsoleScreenBufferInfo(output_, &info) == 0) RaiseLastError(Operation::kConsole);
      COORD place{static_cast<SHORT>(info.srWindow.Left + column - 1), static_cast<SHORT>(info.srWindow.Top + row - 1)};
      if (SetConsoleCursorPosition(output_, place) == 0) RaiseLastError(Operation::kConsole);
    }
    cursor_ = {row, column};
  }

  void WaitForKey() override {
    if (!input_is_terminal_) return;
    FlushConsoleInputBuffer(input_);
    INPUT_RECORD event{};
    DWORD got = 0;
    while (ReadConsoleInputW(input_, &event, 1, &got) != 0) {
      if (got == 1 && event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown && !IsModifierKey(event)) {
        return;
      }
    }
  }

  LocalTime Now() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, std::min<int>(now.wSecond, 59),
            now.wMilliseconds / 10};
  }

  [[noreturn]] void Exit(int code) override {
    // The console goes back to the mode the program found it in.
    if (output_is_display_) SetConsoleMode(output_, saved_output_mode_);
    ExitProcess(static_cast<UINT>(code));
  }

 private:
  static HANDLE OpenInput(const std::wstring& path) {
    // Others may also delete or replace a file while it is read.
    HANDLE handle = Create(path, GENERIC_READ, kDefaultSharing | FILE_SHARE_DELETE, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE) RaiseLastError(Operation::kOpenInput);
    return handle;
  }

  // An append file is held exclusively while it is open, so that two runs
  // logging at once each find the end the other left. The lock is on one
  // byte far beyond any data, so that readers of the file are not blocked.
  static HANDLE OpenAppend(const std::wstring& path) {
    HANDLE handle = Create(path, GENERIC_READ | GENERIC_WRITE, kDefaultSharing, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) RaiseLastError(Operation::kOpenAppend);
    ULONGLONG deadline = GetTickCount64() + kAppendLockSeconds * 1000ull;
    for (;;) {
      OVERLAPPED far_byte{};
      far_byte.Offset = 0xFFFFFFFEu;
      far_byte.OffsetHigh = 0x7FFFFFFFu;
      if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &far_byte)) break;
      if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) break;  // go on unlocked
      if (GetTickCount64() >= deadline) {
        CloseHandle(handle);
        RaiseError(kPermissionDenied);
      }
      Sleep(2);
    }
    return handle;
  }

  static HANDLE OpenRecord(const std::wstring& path) {
    HANDLE handle = Create(path, GENERIC_READ | GENERIC_WRITE, kDefaultSharing, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    DWORD refusal = GetLastError();
    if (refusal != ERROR_ACCESS_DENIED && refusal != ERROR_WRITE_PROTECT) RaiseHostError(Operation::kOpenRecord, refusal);
    handle = Create(path, GENERIC_READ, kDefaultSharing, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    DWORD error = GetLastError();
    RaiseHostError(Operation::kOpenRecord, error == ERROR_FILE_NOT_FOUND ? refusal : error);
  }

  HostFile OpenReplacement(const std::wstring& target) {
    // The target must be one that may be written: the refusal comes now,
    // when the channel opens, as it would for the file itself.
    DWORD attributes = GetFileAttributesW(target.c_str());
    DWORD kept_attributes = FILE_ATTRIBUTE_NORMAL;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        RaiseHostError(Operation::kOpenOutput, ERROR_ACCESS_DENIED);
      }
      HANDLE probe = Create(target, GENERIC_WRITE, kDefaultSharing | FILE_SHARE_DELETE, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
      if (probe == INVALID_HANDLE_VALUE) RaiseLastError(Operation::kOpenOutput);
      CloseHandle(probe);
      // The new content keeps what the sysop set on the old file.
      kept_attributes = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (kept_attributes == 0) kept_attributes = FILE_ATTRIBUTE_NORMAL;
    } else {
      DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) RaiseHostError(Operation::kOpenOutput, error);
    }

    OpenFileRecord record;
    record.access = FileAccess::kReplace;
    record.target = target;
    const std::size_t name_start = NameStart(target);
    for (unsigned attempt = 0;; ++attempt) {
      // ".NAME.<process>" beside the target, or ".NAME.<process>-<n>"
      // while that is taken.
      wchar_t suffix[40];
      if (attempt == 0) {
        std::swprintf(suffix, 40, L".%lu", GetCurrentProcessId());
      } else {
        std::swprintf(suffix, 40, L".%lu-%u", GetCurrentProcessId(), attempt);
      }
      record.temporary = target.substr(0, name_start) + L"." + target.substr(name_start) + suffix;
      record.handle = Create(record.temporary, GENERIC_WRITE | DELETE, kDefaultSharing | FILE_SHARE_DELETE,
                             CREATE_NEW, kept_attributes);
      if (record.handle != INVALID_HANDLE_VALUE) break;
      DWORD error = GetLastError();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100) {
        RaiseHostError(Operation::kOpenOutput, error);
      }
    }
    record.marked = MarkForDeletion(record.handle, true);
    record.id = next_id_++;
    HostFile id = record.id;
    open_files_.push_back(std::move(record));
    return id;
  }

  // Makes the new content durable, then puts it in the target's place.
  static void Replace(const OpenFileRecord& record) {
    if (FlushFileBuffers(record.handle) == 0) {
      DWORD flush_error = GetLastError();
      CloseHandle(record.handle);
      if (!record.marked) DeleteFileW(record.temporary.c_str());
      RaiseHostError(Operation::kSync, flush_error);
    }
    if (record.marked) MarkForDeletion(record.handle, false);
    CloseHandle(record.handle);
    if (MoveFileExW(record.temporary.c_str(), record.target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      DWORD move_error = GetLastError();
      DeleteFileW(record.temporary.c_str());
      RaiseHostError(Operation::kOpenOutput, move_error);
    }
  }

  static HANDLE OpenLockMutex(const std::wstring& name) {
    // No access list: every account on the machine shares the lock.
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES security{sizeof security, &descriptor, FALSE};
    return CreateMutexW(&security, FALSE, name.c_str());
  }

  static bool IsModifierKey(const INPUT_RECORD& event) {
    switch (event.Event.KeyEvent.wVirtualKeyCode) {
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_LWIN:
      case VK_RWIN:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
        return true;
      default:
        return false;
    }
  }

  void WriteAll(HANDLE handle, const char* bytes, std::size_t size, Operation operation) {
    while (size > 0) {
      DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20));
      DWORD wrote = 0;
      if (::WriteFile(handle, bytes, wanted, &wrote, nullptr) == 0) RaiseLastError(operation);
      if (wrote == 0) RaiseHostError(operation, ERROR_DISK_FULL);
      bytes += wrote;
      size -= wrote;
    }
  }

  // The console without terminal sequences: blanks the window and puts the
  // cursor in its top left corner.
  void ClearWindow() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info) == 0) RaiseLastError(Operation::kConsole);
    const SMALL_RECT& window = info.srWindow;
    const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
      COORD start{window.Left, row};
      DWORD done = 0;
      FillConsoleOutputCharacterA(output_, ' ', width, start, &done);
      FillConsoleOutputAttribute(output_, info.wAttributes, width, start, &done);
    }
    SetConsoleCursorPosition(output_, COORD{window.Left, window.Top});
  }


  HostFile Remember(HANDLE handle, FileAccess access) {
    OpenFileRecord record;
    record.id = next_id_++;
    record.handle = handle;
    record.access = access;
    open_files_.push_back(std::move(record));
    return open_files_.back().id;
  }

  OpenFileRecord* Find(HostFile file) {
    for (OpenFileRecord& record : open_files_) {
      if (record.id == file) return &record;
    }
    return nullptr;
  }

  HANDLE HandleOf(HostFile file) {
    OpenFileRecord* record = Find(file);
    return record == nullptr ? INVALID_HANDLE_VALUE : record->handle;
  }

  OpenFileRecord Forget(HostFile file) {
    OpenFileRecord record;
    for (auto it = open_files_.begin(); it != open_files_.end(); ++it) {
      if (it->id == file) {
        record = std::move(*it);
        open_files_.erase(it);
        break;
      }
    }
    return record;
  }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  DWORD saved_output_mode_ = 0;
  bool output_is_display_ = false;
  bool input_is_terminal_ = false;
  bool terminal_sequences_ = false;
  HostFile next_id_ = 1;
  std::vector<OpenFileRecord> open_files_;
  ScreenSize size_{0, 0};
  CursorPosition cursor_{1, 1};
};

}  // namespace

Host& SystemHost() {
  static WindowsHost host;
  return host;
}

}  // namespace vortella
