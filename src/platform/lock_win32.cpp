// The node lock on Windows, which keeps the runs of a board's nodes from
// reading and replacing the list at the same time: the lock file held open
// shut to other writers. Any spelling of the output directory (another
// drive letter, a network name, a short name) opens the same file, and the
// system lets it go however the process ends. The file is never removed.
//
// Whoever can open the lock file can hold the nodes off, so it is made with
// an access list of its own: its maker and those who may add files to the
// output directory (who could replace the bulletins anyway) may open it,
// nobody else, however readable the directory is. (A volume that keeps no
// access lists, FAT32 or exFAT, lets in whoever may open the directory.)
//
// The other nodes wait for the lock kNodeWaitSeconds: a run that holds it
// ends what it waits for, all its waits together, before a node that began
// to wait as it took the lock gives up.
//
// The account the run acts as, which the lock file's list lets in, is
// asked of the process's token here too.
#include <aclapi.h>

#include <vector>

#include "platform/host_win32.h"
#include "platform/numbered_error.h"

namespace vortella::win32 {
namespace {

constexpr ULONGLONG kEndingMilliseconds = ULONGLONG{kEndingSeconds} * 1000;

// While the lock is held: when the run's waits must be over. 0 otherwise.
ULONGLONG waits_end = 0;

// What the process's token tells of one kind, in a buffer; empty when it
// cannot be asked.
std::vector<unsigned char> TokenPart(TOKEN_INFORMATION_CLASS part) {
  std::vector<unsigned char> information;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return information;
  DWORD size = 0;
  GetTokenInformation(token, part, nullptr, 0, &size);
  information.resize(size);
  if (size == 0 || GetTokenInformation(token, part, information.data(), size, &size) == 0) information.clear();
  CloseHandle(token);
  return information;
}

constexpr DWORD kLockRights = FILE_GENERIC_READ | FILE_GENERIC_WRITE;

bool MayAddFiles(const ACE_HEADER* entry) {
  if (entry->AceType != ACCESS_ALLOWED_ACE_TYPE || (entry->AceFlags & INHERIT_ONLY_ACE) != 0) return false;
  ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(entry)->Mask;
  return (mask & (FILE_ADD_FILE | GENERIC_WRITE | GENERIC_ALL)) != 0;
}

// The lock file's own access list: the running user and every account the
// directory lets add files, each to read and write it. Empty where the
// directory keeps no list (a file system without them).
struct LockAccess {
  PSECURITY_DESCRIPTOR directory = nullptr;
  std::vector<unsigned char> user;
  std::vector<unsigned char> list;
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  ~LockAccess() {
    if (directory != nullptr) LocalFree(directory);
  }
  SECURITY_ATTRIBUTES* Make(const std::wstring& lock_path) {
    PACL granted = nullptr;
    const std::wstring folder = lock_path.substr(0, NameStart(lock_path));
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &granted,
                              nullptr, &directory) != ERROR_SUCCESS ||
        granted == nullptr) {
      return nullptr;
    }
    user = RunningUser();
    if (user.empty()) return nullptr;
    std::vector<PSID> accounts = {reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid};
    for (DWORD i = 0; i < granted->AceCount; ++i) {
      ACE_HEADER* entry = nullptr;
      if (GetAce(granted, i, reinterpret_cast<void**>(&entry)) != 0 && MayAddFiles(entry)) {
        accounts.push_back(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart);
      }
    }
    DWORD size = sizeof(ACL);
    for (PSID account : accounts) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(account);
    list.resize(size);
    PACL own = reinterpret_cast<PACL>(list.data());
    if (InitializeAcl(own, size, ACL_REVISION) == 0) return nullptr;
    for (PSID account : accounts) {
      if (AddAccessAllowedAce(own, ACL_REVISION, kLockRights, account) == 0) return nullptr;
    }
    if (InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) == 0 ||
        SetSecurityDescriptorDacl(&descriptor, TRUE, own, FALSE) == 0 ||
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) == 0) {
      return nullptr;
    }
    return &attributes;
  }
};

constexpr DWORD kLockFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// A lock file whose list does not let this run in, made again: a new one,
// with a list made now (the account may have been given its rights on the
// output directory after the old one was made), renamed over the old name,
// which it replaces without following what stands there. The handle, held
// as the lock, or INVALID_HANDLE_VALUE with the system's error; where the
// run may not add files to the directory, or may not replace the old one,
// the old refusal stands.
HANDLE RemakeLockFile(const std::wstring& path) {
  const std::wstring fresh = path.substr(0, NameStart(path)) + StandInLeaf(path.substr(NameStart(path)));
  LockAccess access;
  SECURITY_ATTRIBUTES* own = access.Make(path);
  HANDLE handle = CreateFileW(fresh.c_str(), kLockRights | DELETE, FILE_SHARE_READ, own, CREATE_NEW, kLockFlags, nullptr);
  // One left by a run killed while it made the lock file again is removed
  // and made anew; one that another run holds while it does so cannot be
  // removed (it shares no deleting), and its refusal stands.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && DeleteFileW(fresh.c_str())) {
    handle = CreateFileW(fresh.c_str(), kLockRights | DELETE, FILE_SHARE_READ, own, CREATE_NEW, kLockFlags, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE && own != nullptr && KeepsNoAccessLists(GetLastError())) {
    handle = CreateFileW(fresh.c_str(), kLockRights | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW, kLockFlags, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return handle;
  }
  if (RenameOpenFile(handle, path, 0)) return handle;
  const DWORD error = GetLastError();
  MarkForDeletion(handle, true);
  CloseHandle(handle);
  SetLastError(IsBusy(error) ? error : ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

// Opens the lock file for this run alone, making it when it is missing, and
// again when its list does not let the run in; the handle, or
// INVALID_HANDLE_VALUE with the system's error.
HANDLE OpenLockFile(const std::wstring& path) {
  constexpr DWORD kFlags = kLockFlags;
  HANDLE handle = Create(path, kLockRights, FILE_SHARE_READ, OPEN_EXISTING, kFlags);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    if (MadeAgainWhenRefused(path)) return RemakeLockFile(path);
    SetLastError(ERROR_ACCESS_DENIED);
  }
  if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return handle;
  LockAccess access;
  SECURITY_ATTRIBUTES* own = access.Make(path);
  handle = CreateFileW(path.c_str(), kLockRights, FILE_SHARE_READ, own, CREATE_NEW, kFlags, nullptr);
  // A volume that keeps no access lists may refuse one given: the file then
  // has what the volume gives.
  if (handle == INVALID_HANDLE_VALUE && own != nullptr && KeepsNoAccessLists(GetLastError())) {
    handle = CreateFileW(path.c_str(), kLockRights, FILE_SHARE_READ, nullptr, CREATE_NEW, kFlags, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    handle = Create(path, kLockRights, FILE_SHARE_READ, OPEN_EXISTING, kFlags);
  }
  return handle;
}

}  // namespace

std::vector<unsigned char> RunningUser() { return TokenPart(TokenUser); }

bool IsRunningUser(PSID account) {
  const std::vector<unsigned char> user = RunningUser();
  if (!user.empty() && EqualSid(account, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid) != 0) return true;
  const std::vector<unsigned char> owner = TokenPart(TokenOwner);
  return !owner.empty() && EqualSid(account, reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner) != 0;
}

bool MadeAgainWhenRefused(const std::wstring& lock_path) {
  // A read-only lock file is the sysop's choice, not a list of another time;
  // a directory or a link in its place is never replaced.
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const DWORD attributes = GetFileAttributesW(lock_path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) == 0;
}

ULONGLONG WaitEnd(ULONGLONG milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  return waits_end != 0 && waits_end < end ? waits_end : end;
}

void WindowsHost::ShortenWaits(int milliseconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds > 0 ? milliseconds : 0);
  if (waits_end == 0 || end < waits_end) waits_end = end;
}

void WindowsHost::HoldLock(const std::string& lock_path, const std::string& /*model_path*/, int timeout_seconds) {
  ReleaseLock();
  const std::wstring path = WideFrom(lock_path, CP_UTF8);
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  // Only another holder is waited for; any other refusal ends the wait.
  Retry(static_cast<ULONGLONG>(timeout_seconds) * 1000, [&] {
    handle = OpenLockFile(path);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return error != ERROR_SHARING_VIOLATION;
  });
  if (handle == INVALID_HANDLE_VALUE) {
    if (error == ERROR_SHARING_VIOLATION) {
      RaiseError(kPermissionDenied, static_cast<int>(error), std::string(kHeldPastTheWait));
    }
    RaiseHostError(kOpenLock, error);
  }
  RequireRegularFile(handle, kOpenLock, true);
  lock_ = handle;
  // Another node may have begun to wait for the lock just now: everything
  // this run waits for from here on ends before that node gives up.
  const ULONGLONG nodes_wait = static_cast<ULONGLONG>(timeout_seconds) * 1000;
  waits_end = GetTickCount64() + (nodes_wait > kEndingMilliseconds ? nodes_wait - kEndingMilliseconds : 0);
  QuickEditOff();
}

void WindowsHost::ReleaseLock() {
  QuickEditBack();
  if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
  lock_ = INVALID_HANDLE_VALUE;
  waits_end = 0;
}

}  // namespace vortella::win32
