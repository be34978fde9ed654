// The crash-safe replacement of a file on Windows.
//
// A file opened for replacement is written as a stand-in beside its target,
// ".NAME.vortella-new", marked for deletion while it is written (so that a
// process that dies then leaves nothing behind), and put in the target's
// place at close: flushed to the disk, unmarked, and renamed over the target
// through its own handle with POSIX semantics, which replaces the target
// even while readers hold it open (they go on reading the old file), then
// flushed again, which makes the rename durable. Where the system has no
// such rename (Windows before 10 1709, wine), it is moved over the target
// with the write-through move, which a reader holding the target holds off.
// A kill at any moment leaves the target entirely old or entirely new.
//
// The runs of a board take turns through the node lock, so one stand-in
// name per target serves. What stands there (left by a run killed between
// the unmarking and the rename) is replaced: a new file, made under the one
// spare name ".NAME.vortella-next", is renamed over it, and is then the new
// stand-in. Nothing by its name: removing or moving a name may follow a
// link in its place (wine's calls do), replacing it never does. A spare
// that a run killed before its rename left behind is removed by the next
// run that replaces a left-over (a kill leaves the stand-in's left-over
// beside it): through a handle on the name itself, a link there opened as
// the link, and refused (75) where the system opened what a link leads to
// instead. The directory is never listed, so a run costs the same beside
// ten files or a hundred thousand, and no other name is ever removed.
//
// The target must be a regular file that may be written and deleted (which
// replacing it is): a read-only file, one whose access list denies either, a
// directory, a device or a link in its place is refused (75). The new file
// keeps the old one's attributes and the access list the sysop set on it,
// where the volume keeps access lists. A reader that holds the target
// without sharing writing and deleting, and one that holds the rename or the
// move off, is waited for as long as a node waits for the lock; then 70, or
// 75 where access is still denied. The stand-in goes with any failure.
#include <aclapi.h>

#include <cstddef>
#include <cwchar>

#include "platform/host_win32.h"
#include "platform/numbered_error.h"

namespace vortella::win32 {
namespace {

constexpr std::wstring_view kStandInMark = L".vortella-new";
// The name a new file has beside a left-over stand-in until it replaces it.
constexpr std::wstring_view kSpareMark = L".vortella-next";

// SetFileInformationByHandle's rename, declared here for the flags of
// FileRenameInfoEx (class 22), which older headers lack.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
struct RenameInformation {
  DWORD flags;  // FileRenameInfo reads its first byte as "replace if exists"
  HANDLE root_directory;
  DWORD name_length;  // in bytes
  WCHAR name[1];
};

// Whether the system knows FileRenameInfoEx; found out by the first rename.
bool rename_ex_known = true;

constexpr DWORD kStandInAccess = GENERIC_WRITE | DELETE | WRITE_DAC;
constexpr DWORD kStandInSharing = kDefaultSharing | FILE_SHARE_DELETE;

// SetFileInformationByHandle's deletion, declared here for the flags of
// FileDispositionInfoEx (class 21), which older headers lack.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
struct DispositionInformation {
  DWORD flags;
};

// A refusal that lasts while a reader holds the file (or, where access
// is denied, until the time is up); a name whose file was deleted while
// a reader held it is refused so until the reader lets it go.
bool InUse(DWORD error) { return IsBusy(error) || error == ERROR_ACCESS_DENIED; }

// Whether the open file is the one that stands at the path in its
// directory, not what a link there leads to: the system gives the final
// path of each.
bool StandsAt(HANDLE file, const std::wstring& path) {
  const std::size_t leaf = NameStart(path);
  HANDLE directory = Create(path.substr(0, leaf), FILE_READ_ATTRIBUTES,
                            kDefaultSharing | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (directory == INVALID_HANDLE_VALUE) return false;
  const auto final_path = [](HANDLE handle) {
    std::wstring found(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, found.data(), static_cast<DWORD>(found.size()), 0);
    if (length >= found.size()) {
      found.resize(length);
      length = GetFinalPathNameByHandleW(handle, found.data(), static_cast<DWORD>(found.size()), 0);
    }
    found.resize(length < found.size() ? length : 0);
    return found;
  };
  std::wstring expected = final_path(directory);
  CloseHandle(directory);
  if (expected.empty()) return false;
  if (expected.back() != L'\\') expected.push_back(L'\\');
  expected.append(path, leaf);
  const std::wstring found = final_path(file);
  return CompareStringOrdinal(found.data(), static_cast<int>(found.size()), expected.data(),
                              static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// Removes a spare that a killed run left: the name itself, through a handle
// that does not follow a link there, at once where the system takes the
// name away while readers hold the file (POSIX semantics). 0 where it is
// gone or was never there, or the system's error. What a link there leads
// to, where the system opened that instead, is refused (75).
DWORD RemoveLeftOverSpare(const std::wstring& spare) {
  HANDLE file = Create(spare, DELETE | FILE_READ_ATTRIBUTES, kDefaultSharing | FILE_SHARE_DELETE, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : GetLastError();
  if (!StandsAt(file, spare)) {
    CloseHandle(file);
    RaiseError(NumberFor(kOpenOutput, ERROR_ACCESS_DENIED), 0, std::string(kNotARegularFile));
  }
  DispositionInformation disposition{kDispositionDelete | kDispositionPosixSemantics};
  DWORD error = 0;
  if (SetFileInformationByHandle(file, kFileDispositionInfoEx, &disposition, sizeof disposition) == 0 &&
      !MarkForDeletion(file, true)) {
    error = GetLastError();
  }
  CloseHandle(file);
  return error;
}

// A new, empty file under the spare name beside the stand-in, for the
// moment until it is renamed over what stands at the stand-in's name; a
// spare left there is removed first. A reader that holds a left-over spare
// is waited for as long as a node waits for the lock. INVALID_HANDLE_VALUE
// with the system's error.
HANDLE CreateSpare(const std::wstring& stand_in, DWORD attributes) {
  const std::wstring spare = stand_in.substr(0, stand_in.size() - kStandInMark.size()).append(kSpareMark);
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  const auto create = [&] {
    file = Create(spare, kStandInAccess, kStandInSharing, CREATE_NEW, attributes);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  };
  const auto exists = [&] { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; };
  Retry(kBusyMilliseconds, [&] {
    create();
    if (!exists()) return file != INVALID_HANDLE_VALUE || !InUse(error);
    error = RemoveLeftOverSpare(spare);
    if (error != 0) return !InUse(error);
    // Still there, the name waits for a reader of the removed file.
    create();
    return file != INVALID_HANDLE_VALUE || (!exists() && !InUse(error));
  });
  SetLastError(error);
  return file;
}

// A new, empty file put in the place of what stands at the stand-in's name:
// renamed over it, so that a link there goes and what it leads to stays
// untouched (removing or moving a name can follow a link; replacing it does
// not), with POSIX semantics where the system knows them, so that a reader
// holding the left-over does not hold the rename off. The new file's
// handle, or INVALID_HANDLE_VALUE with the system's error.
HANDLE ReplaceWithNewFile(const std::wstring& stand_in, DWORD attributes) {
  HANDLE file = CreateSpare(stand_in, attributes);
  if (file == INVALID_HANDLE_VALUE ||
      (rename_ex_known && RenameOpenFile(file, stand_in, kRenameReplaceIfExists | kRenamePosixSemantics)) ||
      RenameOpenFile(file, stand_in, 0)) {
    return file;
  }
  DWORD error = GetLastError();
  OpenedFile spare;
  spare.handle = file;
  DropStandIn(spare);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// The new file: the stand-in, new and empty, in the place of any left-over.
HANDLE MakeNewFile(const std::wstring& stand_in, DWORD attributes) {
  HANDLE file = Create(stand_in, kStandInAccess, kStandInSharing, CREATE_NEW, attributes);
  if (file == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
    file = ReplaceWithNewFile(stand_in, attributes);
  }
  if (file == INVALID_HANDLE_VALUE) RaiseLastError(kOpenOutput);
  return file;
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

// Gives the new file the old one's list. A volume that keeps no lists
// (FAT32, exFAT, some shares) or refuses setting them is no reason to
// refuse the replacement: the new file then has what the volume gives.
DWORD ApplyAccessList(HANDLE file, const AccessList& access) {
  if (access.descriptor == nullptr) return ERROR_SUCCESS;
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                              (access.inherits ? UNPROTECTED_DACL_SECURITY_INFORMATION : PROTECTED_DACL_SECURITY_INFORMATION);
  DWORD error = SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, access.list, nullptr);
  return KeepsNoAccessLists(error) ? ERROR_SUCCESS : error;
}

// The target may be written and replaced: the refusal comes now, when the
// channel opens, as it would for the file itself. Gives the attributes the
// new file keeps, and reads the access list it keeps. A target that another
// program holds past the wait is looked at without its data (its rights
// then shown only by the rename): the new content is written all the same,
// to be held beside it where the run keeps it so.
DWORD ProbeTarget(const std::wstring& target, AccessList& access, bool& busy) {
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) RaiseHostError(kOpenOutput, error);
    return FILE_ATTRIBUTE_NORMAL;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    RaiseHostError(kOpenOutput, ERROR_ACCESS_DENIED);
  }
  // A reader that shares reading only (a board showing the bulletin) keeps
  // it from being opened for writing and deleting: it is waited for.
  HANDLE probe = OpenWhenFree([&] {
    return CreateRefusingLinks(target, GENERIC_WRITE | DELETE | READ_CONTROL, kDefaultSharing | FILE_SHARE_DELETE,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  });
  busy = probe == INVALID_HANDLE_VALUE && IsBusy(GetLastError());
  if (busy) {
    probe = CreateRefusingLinks(target, READ_CONTROL | FILE_READ_ATTRIBUTES,
                                kDefaultSharing | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  }
  if (probe == INVALID_HANDLE_VALUE) RaiseLastError(kOpenOutput);
  RequireRegularFile(probe, kOpenOutput, true);
  ReadAccessList(probe, access);
  CloseHandle(probe);
  // The new content keeps what the sysop set on the old file.
  DWORD kept = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

// Puts the open file, named source, in the target's place: 0, or the
// system's error. renamed tells whether it was renamed through its handle.
DWORD PutInPlace(HANDLE file, const std::wstring& source, const std::wstring& target, bool& renamed) {
  renamed = rename_ex_known && RenameOpenFile(file, target, kRenameReplaceIfExists | kRenamePosixSemantics);
  if (renamed) return 0;
  if (rename_ex_known) {
    DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
      return error;
    }
    rename_ex_known = false;
  }
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return GetLastError();
}

}  // namespace

std::wstring StandInLeaf(std::wstring_view leaf) {
  std::wstring name(1, L'.');
  name.append(leaf).append(kStandInMark);
  return name;
}

// A stand-in marked for deletion goes with the last handle on it, however
// the process ends.
bool MarkForDeletion(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file to the full path, over what is there: through
// FileRenameInfoEx with these flags, or FileRenameInfo when flags is 0.
bool RenameOpenFile(HANDLE file, const std::wstring& path, DWORD flags) {
  const std::size_t name_bytes = path.size() * sizeof(WCHAR);
  std::vector<unsigned char> buffer(offsetof(RenameInformation, name) + name_bytes + sizeof(WCHAR), 0);
  auto* rename = reinterpret_cast<RenameInformation*>(buffer.data());
  rename->flags = flags == 0 ? TRUE : flags;
  rename->name_length = static_cast<DWORD>(name_bytes);
  std::wmemcpy(rename->name, path.data(), path.size());
  return SetFileInformationByHandle(file, flags == 0 ? FileRenameInfo : kFileRenameInfoEx, buffer.data(),
                                    static_cast<DWORD>(buffer.size())) != 0;
}

void DropStandIn(const OpenedFile& opened) {
  if (!opened.marked) MarkForDeletion(opened.handle, true);
  CloseHandle(opened.handle);
}

HostFile WindowsHost::OpenReplacement(const std::wstring& target) {
  AccessList access;
  bool busy = false;
  const DWORD attributes = ProbeTarget(target, access, busy);
  OpenedFile opened;
  opened.target_busy = busy;
  opened.access = FileAccess::kReplace;
  opened.target = target;
  opened.stand_in = target.substr(0, NameStart(target)) + StandInLeaf(target.substr(NameStart(target)));
  opened.handle = MakeNewFile(opened.stand_in, attributes);
  if (DWORD error = ApplyAccessList(opened.handle, access); error != ERROR_SUCCESS) {
    DropStandIn(opened);
    RaiseHostError(kOpenOutput, error);
  }
  opened.marked = MarkForDeletion(opened.handle, true);
  opened.id = next_id_++;
  HostFile id = opened.id;
  open_files_.push_back(std::move(opened));
  return id;
}

Placement WindowsHost::Replace(OpenedFile& opened, const std::wstring& held, bool through_held) {
  if (FlushFileBuffers(opened.handle) == 0) {
    DWORD error = GetLastError();
    DropStandIn(opened);
    RaiseHostError(kSync, error);
  }
  if (opened.marked && !MarkForDeletion(opened.handle, false)) {
    // Still marked, it goes at the close: it cannot be put in place.
    DWORD error = GetLastError();
    CloseHandle(opened.handle);
    RaiseHostError(kOpenOutput, error);
  }
  opened.marked = false;
  // Renamed through its handle, the file is flushed again: the rename is on
  // the disk then, as the write-through move's is when it returns.
  const auto close_flushed = [&](bool flush) {
    DWORD flush_error = flush && FlushFileBuffers(opened.handle) == 0 ? GetLastError() : 0;
    CloseHandle(opened.handle);
    if (flush_error != 0) RaiseHostError(kSync, flush_error);
  };
  if (through_held && !RenameOpenFile(opened.handle, held, 0)) {
    DWORD error = GetLastError();
    DropStandIn(opened);
    RaiseHostError(kOpenOutput, error);
  }
  if (through_held && FlushFileBuffers(opened.handle) == 0) {
    // What it holds stays for the next run: it is the newest list.
    DWORD error = GetLastError();
    CloseHandle(opened.handle);
    RaiseHostError(kSync, error);
  }
  const std::wstring& source = through_held ? held : opened.stand_in;
  DWORD error = 0;
  bool renamed = false;
  Retry(kBusyMilliseconds, [&] {
    error = PutInPlace(opened.handle, source, opened.target, renamed);
    return !InUse(error);
  });
  if (error == 0) {
    close_flushed(renamed);
    return Placement::kReplaced;
  }
  // A target held past the wait is a sharing conflict, whatever the move
  // calls it.
  if (opened.target_busy && InUse(error)) error = ERROR_SHARING_VIOLATION;
  if (!held.empty() && InUse(error) && (through_held || RenameOpenFile(opened.handle, held, 0))) {
    close_flushed(true);
    return Placement::kHeld;
  }
  if (through_held) {
    close_flushed(false);
  } else {
    DropStandIn(opened);
  }
  RaiseHostError(kOpenOutput, error);
}

}  // namespace vortella::win32
