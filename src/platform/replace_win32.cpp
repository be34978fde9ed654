// The crash-safe replacement of a file on Windows.
//
// A file opened for replacement is written as a stand-in beside its target,
// marked for deletion while it is written (so a process that dies then
// leaves nothing behind), and put in the target's place at close: flushed to
// the disk, unmarked, and moved over the target with the write-through
// replace. A kill at any moment leaves the target entirely old or entirely
// new. A stand-in left by a run that died between the unmarking and the move
// is removed by the next replacement in the directory, which runs under the
// node lock.
//
// The target must be a regular file that may be written: a read-only file,
// a directory, a device or a link in its place is refused. The new file
// keeps the old one's attributes and its access list. A reader that holds
// the target open without delete sharing (a board showing the bulletin)
// holds the move off: it is tried again for a while, then given up with 70.
#include <aclapi.h>

#include <algorithm>
#include <cwchar>

#include "platform/host_win32.h"
#include "platform/numbered_error.h"

namespace vortella::win32 {
namespace {

constexpr std::wstring_view kStandInMark = L".vortella-new-";
constexpr std::size_t kStandInTagLength = 6;
constexpr ULONGLONG kMoveRetryMilliseconds = 2'000;

bool IsTagCharacter(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A stand-in of this target, exactly as StandInName makes them (the file
// system compares names without regard to case).
bool IsStandInOf(std::wstring_view name, std::wstring_view leaf) {
  const std::size_t tag_at = 1 + leaf.size() + kStandInMark.size();
  if (name.size() != tag_at + kStandInTagLength || name.front() != L'.') return false;
  std::wstring expected = std::wstring(L".").append(leaf).append(kStandInMark);
  if (CompareStringOrdinal(name.data(), static_cast<int>(tag_at), expected.data(), static_cast<int>(tag_at), TRUE) !=
      CSTR_EQUAL) {
    return false;
  }
  std::wstring_view tag = name.substr(tag_at);
  return std::all_of(tag.begin(), tag.end(), IsTagCharacter);
}

void RemoveStandIns(const std::wstring& target) {
  const std::size_t name_start = NameStart(target);
  const std::wstring directory = target.substr(0, name_start);
  const std::wstring leaf = target.substr(name_start);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((directory + L"." + leaf + std::wstring(kStandInMark) + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsStandInOf(found.cFileName, leaf)) DeleteFileW((directory + found.cFileName).c_str());
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
}

// Six base-36 digits for the process and the attempt.
std::wstring Tag(unsigned attempt) {
  constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned long long value = (static_cast<unsigned long long>(GetCurrentProcessId()) * 101 + attempt) % 2176782336ULL;
  std::wstring tag(kStandInTagLength, L'0');
  for (std::size_t i = kStandInTagLength; i-- > 0 && value > 0; value /= 36) tag[i] = kDigits[value % 36];
  return tag;
}

// A stand-in marked for deletion goes with the last handle on it, however
// the process ends.
bool MarkForDeletion(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The old file's access list, to be given to the new one.
struct AccessList {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL list = nullptr;
  bool inherits = true;
  ~AccessList() {
    if (descriptor != nullptr) LocalFree(descriptor);
  }
};

// Reads what the sysop set on the old file: a list cut off from the
// directory's, or entries added beside those the directory hands down. A
// list that holds only what the directory hands down is given to the new
// file by the directory itself; one that inherits and holds nothing handed
// down is what a file system without real lists makes up from the file's
// mode, and is not carried over.
void ReadAccessList(HANDLE file, AccessList& access) {
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access.list, nullptr,
                      &access.descriptor) != ERROR_SUCCESS) {
    access.descriptor = nullptr;
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(access.descriptor, &control, &revision) != 0) {
    access.inherits = (control & SE_DACL_PROTECTED) == 0;
  }
  unsigned handed_down = 0, own = 0;
  for (DWORD i = 0; access.list != nullptr && i < access.list->AceCount; ++i) {
    ACE_HEADER* entry = nullptr;
    if (GetAce(access.list, i, reinterpret_cast<void**>(&entry)) == 0) continue;
    ++((entry->AceFlags & INHERITED_ACE) != 0 ? handed_down : own);
  }
  if (access.list != nullptr && access.inherits && (handed_down == 0 || own == 0)) {
    LocalFree(access.descriptor);
    access.descriptor = nullptr;
  }
}

DWORD ApplyAccessList(HANDLE file, const AccessList& access) {
  if (access.descriptor == nullptr) return ERROR_SUCCESS;
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                              (access.inherits ? UNPROTECTED_DACL_SECURITY_INFORMATION : PROTECTED_DACL_SECURITY_INFORMATION);
  return SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, access.list, nullptr);
}

bool InUse(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::wstring StandInName(const std::wstring& target, std::wstring_view tag) {
  const std::size_t name_start = NameStart(target);
  return target.substr(0, name_start) + L"." + target.substr(name_start) + std::wstring(kStandInMark) +
         std::wstring(tag);
}

HostFile WindowsHost::OpenReplacement(const std::wstring& target) {
  // The target must be one that may be written: the refusal comes now, when
  // the channel opens, as it would for the file itself.
  AccessList access;
  DWORD attributes = GetFileAttributesW(target.c_str());
  DWORD kept_attributes = FILE_ATTRIBUTE_NORMAL;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      RaiseHostError(kOpenOutput, ERROR_ACCESS_DENIED);
    }
    // A reader that shares reading only (a board showing the bulletin) keeps
    // it from being opened for writing: it is waited for a while, as the
    // move is.
    HANDLE probe = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    Retry(kMoveRetryMilliseconds, [&] {
      probe = CreateRefusingLinks(target, GENERIC_WRITE | READ_CONTROL, kDefaultSharing | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
      error = probe == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      return error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION;
    });
    if (probe == INVALID_HANDLE_VALUE) RaiseHostError(kOpenOutput, error);
    RequireRegularFile(probe, kOpenOutput, true);
    ReadAccessList(probe, access);
    CloseHandle(probe);
    // The new content keeps what the sysop set on the old file.
    kept_attributes = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept_attributes == 0) kept_attributes = FILE_ATTRIBUTE_NORMAL;
  } else {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) RaiseHostError(kOpenOutput, error);
  }

  RemoveStandIns(target);
  OpenFileRecord record;
  record.access = FileAccess::kReplace;
  record.target = target;
  for (unsigned attempt = 0;; ++attempt) {
    record.temporary = StandInName(target, Tag(attempt));
    record.handle = Create(record.temporary, GENERIC_WRITE | DELETE | WRITE_DAC, kDefaultSharing | FILE_SHARE_DELETE,
                           CREATE_NEW, kept_attributes);
    if (record.handle != INVALID_HANDLE_VALUE) break;
    DWORD error = GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100) {
      RaiseHostError(kOpenOutput, error);
    }
  }
  if (DWORD error = ApplyAccessList(record.handle, access); error != ERROR_SUCCESS) {
    CloseHandle(record.handle);
    DeleteFileW(record.temporary.c_str());
    RaiseHostError(kOpenOutput, error);
  }
  record.marked = MarkForDeletion(record.handle, true);
  record.id = next_id_++;
  HostFile id = record.id;
  open_files_.push_back(std::move(record));
  return id;
}

void Replace(const OpenFileRecord& record) {
  if (FlushFileBuffers(record.handle) == 0) {
    DWORD flush_error = GetLastError();
    CloseHandle(record.handle);
    if (!record.marked) DeleteFileW(record.temporary.c_str());
    RaiseHostError(kSync, flush_error);
  }
  if (record.marked && !MarkForDeletion(record.handle, false)) {
    // Still marked, it would be gone at the close: the move could not be made.
    DWORD error = GetLastError();
    CloseHandle(record.handle);
    RaiseHostError(kOpenOutput, error);
  }
  CloseHandle(record.handle);
  bool moved = false;
  DWORD move_error = 0;
  Retry(kMoveRetryMilliseconds, [&] {
    moved = MoveFileExW(record.temporary.c_str(), record.target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!moved) move_error = GetLastError();
    return moved || !InUse(move_error);
  });
  if (moved) return;
  DeleteFileW(record.temporary.c_str());
  if (InUse(move_error)) RaiseError(kPermissionDenied);
  RaiseHostError(kOpenOutput, move_error);
}

}  // namespace vortella::win32
