// Opening, reading, writing and closing files on Windows.
//
// Files are opened sharing reading and writing with others (and deleting,
// for those only read). Every file must be a regular file on a disk: a
// device name (NUL, CON, COM1), a pipe or a directory in a file's place is
// refused (75). A link (a symbolic link, a junction: a reparse point that
// names another file) in its place is refused unless the open says it may
// be followed; other reparse points (files kept by a cloud or deduplication
// service) are the files themselves. The stored list and the error log must
// have one name: a hard link to another file in their place is refused as
// a link is.
//
// A file that another program holds without sharing what a run needs (a
// board that shows or writes it), or has locked a range of (LockFileEx), is
// waited for at its open and at each read or write, as long as a node waits
// for the lock; then 70.
#include <aclapi.h>

#include <algorithm>

#include "platform/host_win32.h"
#include "platform/numbered_error.h"

namespace vortella::win32 {
namespace {

// Others may also delete or replace a file while it is only read.
constexpr DWORD kReadSharing = kDefaultSharing | FILE_SHARE_DELETE;

// Refuses (75, the handle closed) a file that has another name as well.
void RequireOneName(HANDLE handle, Operation operation) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) != 0 && information.nNumberOfLinks == 1) return;
  CloseHandle(handle);
  RaiseError(NumberFor(operation, ERROR_ACCESS_DENIED), 0, std::string(kHasAnotherName));
}

HANDLE OpenInput(const std::wstring& path, FinalLink link) {
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
  HANDLE handle = OpenWhenFree([&] {
    return link == FinalLink::kFollowed ? Create(path, GENERIC_READ, kReadSharing, OPEN_EXISTING, kFlags)
                                        : CreateRefusingLinks(path, GENERIC_READ, kReadSharing, OPEN_EXISTING, kFlags);
  });
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A name that is there with nothing behind it (a link that leads
    // nowhere) is not a missing file.
    if (error == ERROR_FILE_NOT_FOUND && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      error = ERROR_ACCESS_DENIED;
    }
    RaiseHostError(kOpenInput, error);
  }
  RequireRegularFile(handle, kOpenInput, link == FinalLink::kRefused);
  // The stored list: what it holds is published in the bulletins.
  if (link == FinalLink::kRefused) RequireOneName(handle, kOpenInput);
  return handle;
}

// Opens the appending file for reading and writing, made when missing.
HANDLE OpenForAppending(const std::wstring& path) {
  return OpenWhenFree([&] {
    return CreateRefusingLinks(path, GENERIC_READ | GENERIC_WRITE, kDefaultSharing, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  });
}

// Waits at most milliseconds for the exclusive turn at an appending file: a
// lock on one byte far beyond any data, so that readers of the file are not
// blocked. Only runs take the turn, each for the moment it writes its lines:
// it is waited for in full (RetryUntil, not Retry), however long the run
// has waited for other files. False when the file system has no such
// locks: the lines are then appended without a turn. A turn held by
// another past the wait is 70.
bool TakeAppendingTurn(HANDLE handle, ULONGLONG milliseconds) {
  OVERLAPPED far_byte{};
  far_byte.Offset = 0xFFFFFFFEu;
  far_byte.OffsetHigh = 0x7FFFFFFFu;
  DWORD error = 0;
  const bool settled = RetryUntil(GetTickCount64() + milliseconds, [&] {
    error = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &far_byte) != 0
                ? 0
                : GetLastError();
    return error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING;
  });
  if (!settled) RaiseError(kPermissionDenied, ERROR_LOCK_VIOLATION, std::string(kHeldPastTheWait));
  return error == 0;
}

// An appending file is held exclusively while it is open, so that two runs
// logging at once each find the end the other left. One that may not be
// made in the root of a drive, where an ordinary account may not add files,
// is appended in the current directory instead (the board's, which holds
// VORTELLA.CFG); one that is there and may not be written is refused.
HANDLE OpenAppending(const std::wstring& path) {
  HANDLE handle = OpenForAppending(path);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD refusal = GetLastError();
    if (refusal == ERROR_ACCESS_DENIED && InRoot(path) && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetLastError() == ERROR_FILE_NOT_FOUND) {
      const std::wstring beside = InCurrentDirectory(path.substr(NameStart(path)));
      if (beside != path) handle = OpenForAppending(beside);
    }
    if (handle == INVALID_HANDLE_VALUE) RaiseHostError(kOpenAppend, refusal);
  }
  RequireRegularFile(handle, kOpenAppend, true);
  RequireOneName(handle, kOpenAppend);
  try {
    TakeAppendingTurn(handle, kBusyMilliseconds);
  } catch (const NumberedError&) {
    CloseHandle(handle);
    throw;
  }
  return handle;
}

// Only read, so that a board program that holds the file sharing reading
// alone does not keep a run from it; made, empty, only where it is missing.
HANDLE OpenRecord(const std::wstring& path) {
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (DWORD disposition : {OPEN_EXISTING, CREATE_NEW, OPEN_EXISTING}) {
    handle = OpenWhenFree([&] { return CreateRefusingLinks(path, GENERIC_READ, kReadSharing, disposition, kFlags); });
    DWORD error = GetLastError();
    // Missing, it is made; made meanwhile by another, it is opened.
    if (handle != INVALID_HANDLE_VALUE || (error != ERROR_FILE_NOT_FOUND && error != ERROR_FILE_EXISTS)) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Neither there to be opened nor free to be made: a name with nothing
    // behind it (a link that leads nowhere).
    RaiseHostError(kOpenRecord, error == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : error);
  }
  RequireRegularFile(handle, kOpenRecord, true);
  return handle;
}

}  // namespace

HANDLE Create(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  // Refused as the file systems refuse it, whatever the one below says (a
  // Unix directory under wine finds no such name).
  if (IsTooLong(path)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(path.c_str(), access, sharing, nullptr, disposition, flags, nullptr);
}

HANDLE CreateRefusingLinks(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  HANDLE handle = Create(path, access, sharing, disposition, flags | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE || IsLink(handle)) return handle;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return handle;
  }
  // Another kind of reparse point is opened as the file it stands for.
  CloseHandle(handle);
  return Create(path, access, sharing, OPEN_EXISTING, flags);
}

// Whether the open file is a reparse point that names another file.
bool IsLink(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
}

void RequireRegularFile(HANDLE handle, Operation operation, bool refuse_links) {
  BY_HANDLE_FILE_INFORMATION information{};
  bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) != 0 &&
                 (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !(refuse_links && IsLink(handle));
  if (regular) return;
  CloseHandle(handle);
  RaiseError(NumberFor(operation, ERROR_ACCESS_DENIED), 0, std::string(kNotARegularFile));
}

// Writes all the bytes: 0, or the system's error (a write that takes
// nothing is a full disk, or a pipe set not to wait that is full). A range
// of a file another program has locked is waited for, where asked.
DWORD WriteEvery(HANDLE handle, const char* bytes, std::size_t size, bool wait_for_locks) {
  while (size > 0) {
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20));
    DWORD wrote = 0;
    DWORD error = 0;
    const auto attempt = [&] {
      error = ::WriteFile(handle, bytes, wanted, &wrote, nullptr) != 0 ? 0 : GetLastError();
      return error != ERROR_LOCK_VIOLATION;
    };
    // Tried once where no wait is asked for: the output's writes, some of
    // them from a thread of their own, never look at the run's waits.
    if (wait_for_locks) {
      Retry(kBusyMilliseconds, attempt);
    } else {
      attempt();
    }
    if (error != 0) return error;
    if (wrote == 0) return ERROR_DISK_FULL;
    bytes += wrote;
    size -= wrote;
  }
  return 0;
}

HostFile WindowsHost::OpenFile(const std::string& full_path, FileAccess access, FinalLink link) {
  std::wstring path = WideFrom(full_path, CP_UTF8);
  switch (access) {
    case FileAccess::kInput:
      return Remember(OpenInput(path, link), access);
    case FileAccess::kReplace:
      return OpenReplacement(path);
    case FileAccess::kAppend:
      return Remember(OpenAppending(path), access);
    case FileAccess::kRecord:
      return Remember(OpenRecord(path), access);
  }
  RaiseError(kBadFileMode);
}

std::size_t WindowsHost::ReadFile(HostFile file, char* buffer, std::size_t size) {
  HANDLE handle = HandleOf(file);
  DWORD got = 0;
  DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
  DWORD error = 0;
  // A range another program has locked is waited for.
  Retry(kBusyMilliseconds, [&] {
    error = ::ReadFile(handle, buffer, wanted, &got, nullptr) != 0 ? 0 : GetLastError();
    return error != ERROR_LOCK_VIOLATION;
  });
  if (error == 0) return got;
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  RaiseHostError(kRead, error);
}

void WindowsHost::WriteFile(HostFile file, const char* bytes, std::size_t size) {
  OpenedFile* opened = Find(file);
  if (opened == nullptr) RaiseHostError(kWrite, ERROR_INVALID_HANDLE);
  opened->written = true;
  WriteAll(opened->handle, bytes, size, kWrite);
}

std::uint64_t WindowsHost::FileSize(HostFile file) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(HandleOf(file), &size) == 0) RaiseLastError(kRead);
  return static_cast<std::uint64_t>(size.QuadPart);
}

void WindowsHost::SeekFile(HostFile file, std::uint64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(HandleOf(file), position, nullptr, FILE_BEGIN) == 0) RaiseLastError(kRead);
}

void WindowsHost::CloseFile(HostFile file) {
  OpenedFile opened = Forget(file);
  if (opened.handle == INVALID_HANDLE_VALUE) return;
  if (opened.access == FileAccess::kReplace) {
    Replace(opened, std::wstring(), false);
    return;
  }
  DWORD flush_error = 0;
  if (opened.written && FlushFileBuffers(opened.handle) == 0) flush_error = GetLastError();
  CloseHandle(opened.handle);
  if (flush_error != 0) RaiseHostError(kSync, flush_error);
}

void WindowsHost::DiscardFile(HostFile file) {
  OpenedFile opened = Forget(file);
  if (opened.handle == INVALID_HANDLE_VALUE) return;
  if (opened.access == FileAccess::kReplace) {
    DropStandIn(opened);
    return;
  }
  CloseHandle(opened.handle);
}

Placement WindowsHost::CloseReplacement(HostFile file, const std::string& held_path, bool through_held) {
  OpenedFile* opened = Find(file);
  if (opened == nullptr || opened->access != FileAccess::kReplace) {
    CloseFile(file);
    return Placement::kReplaced;
  }
  const std::wstring held = WideFrom(held_path, CP_UTF8);
  OpenedFile replacement = Forget(file);
  return Replace(replacement, held, through_held);
}

bool WindowsHost::BelongsToUserOr(HostFile file, const std::string& model_path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // A volume that keeps no owners has nobody else's files.
  if (GetSecurityInfo(HandleOf(file), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS ||
      owner == nullptr) {
    if (descriptor != nullptr) LocalFree(descriptor);
    return true;
  }
  bool belongs = IsRunningUser(owner);
  if (!belongs) {
    PSID model_owner = nullptr;
    PSECURITY_DESCRIPTOR model = nullptr;
    const std::wstring model_wide = WideFrom(model_path, CP_UTF8);
    if (GetNamedSecurityInfoW(model_wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &model_owner, nullptr,
                              nullptr, nullptr, &model) == ERROR_SUCCESS &&
        model_owner != nullptr) {
      belongs = EqualSid(owner, model_owner) != 0;
    }
    if (model != nullptr) LocalFree(model);
  }
  LocalFree(descriptor);
  return belongs;
}

HostFile WindowsHost::Remember(HANDLE handle, FileAccess access) {
  OpenedFile opened;
  opened.id = next_id_++;
  opened.handle = handle;
  opened.access = access;
  open_files_.push_back(std::move(opened));
  return open_files_.back().id;
}

OpenedFile* WindowsHost::Find(HostFile file) {
  for (OpenedFile& opened : open_files_) {
    if (opened.id == file) return &opened;
  }
  return nullptr;
}

HANDLE WindowsHost::HandleOf(HostFile file) {
  OpenedFile* opened = Find(file);
  return opened == nullptr ? INVALID_HANDLE_VALUE : opened->handle;
}

OpenedFile WindowsHost::Forget(HostFile file) {
  OpenedFile opened;
  for (auto it = open_files_.begin(); it != open_files_.end(); ++it) {
    if (it->id == file) {
      opened = std::move(*it);
      open_files_.erase(it);
      break;
    }
  }
  return opened;
}

void WindowsHost::WriteAll(HANDLE handle, const char* bytes, std::size_t size, Operation operation) {
  if (DWORD error = WriteEvery(handle, bytes, size, operation == kWrite); error != 0) RaiseHostError(operation, error);
}

}  // namespace vortella::win32
