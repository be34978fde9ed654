// What stands at a path on Windows: the file is opened for its attributes
// alone, never for its data, and whether it may be written is asked of its
// access list with AccessCheck. Nothing is created.
#include <vector>

#include "platform/host_win32.h"

namespace vortella::win32 {

bool AccessGranted(const std::wstring& path, DWORD access) {
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  if (GetFileSecurityW(path.c_str(), kParts, nullptr, 0, &size) == 0 && GetLastError() == ERROR_NOT_SUPPORTED) {
    return true;
  }
  if (size == 0) return false;
  std::vector<unsigned char> descriptor(size);
  if (GetFileSecurityW(path.c_str(), kParts, descriptor.data(), size, &size) == 0) return false;
  HANDLE process_token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process_token) == 0) return false;
  HANDLE token = nullptr;
  BOOL duplicated = DuplicateToken(process_token, SecurityImpersonation, &token);
  CloseHandle(process_token);
  if (duplicated == 0) return false;
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  PRIVILEGE_SET privileges{};
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  BOOL checked = AccessCheck(descriptor.data(), token, access, &mapping, &privileges, &privileges_size, &granted,
                             &allowed);
  CloseHandle(token);
  return checked != 0 && allowed != 0;
}

PathState WindowsHost::QueryPath(const std::string& full_path, FinalLink link) {
  const std::wstring path = WideFrom(full_path, CP_UTF8);
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (link == FinalLink::kRefused ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = Create(path, FILE_READ_ATTRIBUTES, kDefaultSharing | FILE_SHARE_DELETE, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) RaiseHostError(kPath, error);
    // A link that leads nowhere is there, as something that is not a file.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return {PathKind::kOther, false};
    // A directory on the way that is missing: nothing could be made there.
    if (error == ERROR_PATH_NOT_FOUND) RaiseHostError(kPath, error);
    return {};
  }
  BY_HANDLE_FILE_INFORMATION information{};
  bool on_disk = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) != 0;
  bool link_refused = link == FinalLink::kRefused && on_disk && IsLink(handle);
  CloseHandle(handle);
  if (!on_disk || link_refused) return {PathKind::kOther, false};
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {PathKind::kDirectory, AccessGranted(path, FILE_ADD_FILE)};
  }
  bool read_only = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  PathState state{PathKind::kFile, !read_only && AccessGranted(path, FILE_WRITE_DATA),
                  information.nNumberOfLinks > 1};
  FILETIME local{};
  SYSTEMTIME modified{};
  if (FileTimeToLocalFileTime(&information.ftLastWriteTime, &local) != 0 &&
      FileTimeToSystemTime(&local, &modified) != 0) {
    state.dated = true;
    state.modified = {modified.wYear, modified.wMonth, modified.wDay, modified.wHour, modified.wMinute,
                      modified.wSecond, 0};
  }
  return state;
}

}  // namespace vortella::win32
