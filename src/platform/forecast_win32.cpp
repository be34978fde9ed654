// What a run's open of a file would meet on Windows, foretold by the rules
// those opens follow (files_win32.cpp, replace_win32.cpp, lock_win32.cpp):
// what stands at the path (QueryPath) and what the access lists grant this
// process (AccessCheck). Nothing is opened for writing and nothing is made.
#include "platform/host_win32.h"
#include "platform/numbered_error.h"

namespace vortella::win32 {
namespace {

constexpr std::string_view kNotDeletable =
    "the file may be written but not deleted, which replacing it is (DELETE on the file, or delete-child on the "
    "folder)";
constexpr std::string_view kLockMadeAgain =
    "a run makes it again: a new one with an access list made then, renamed over it";

Forecast Fails(Operation operation, DWORD error, std::string_view reason = {}) {
  return {NumberFor(operation, error), std::string(reason), {}};
}

// The folder a full path names its file in, the root of a drive or share
// with its backslash.
std::wstring FolderOf(const std::wstring& path) {
  return path.substr(0, InRoot(path) ? NameStart(path) : NameStart(path) - 1);
}

// What stands at the path; the number asking it raised, or 0.
int StateAt(WindowsHost& host, const std::wstring& path, FinalLink link, PathState& state) {
  try {
    state = host.QueryPath(Utf8From(path), link);
  } catch (const NumberedError& error) {
    return error.number;
  }
  return 0;
}

// The folder is there (a folder missing on the way is 76).
Forecast FolderThere(const std::wstring& folder, Operation operation) {
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return Fails(operation, error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Fails(operation, ERROR_PATH_NOT_FOUND);
  return {};
}

// A file made in the folder.
Forecast MakingIn(const std::wstring& folder, Operation operation) {
  if (Forecast there = FolderThere(folder, operation); there.error != 0) return there;
  if (!AccessGranted(folder, FILE_ADD_FILE)) return Fails(operation, ERROR_ACCESS_DENIED);
  return {};
}

// A file opened where it stands with this access, or made where it is
// missing (when it may be): a regular file, with no other name where other
// names are refused, that may be written where it is to be.
Forecast OpeningOrMaking(WindowsHost& host, const std::wstring& path, FinalLink link, Operation operation,
                         DWORD access, bool may_make, bool refuse_other_names) {
  PathState state;
  if (int number = StateAt(host, path, link, state); number != 0) return {number, {}, {}};
  if (state.kind == PathKind::kMissing) {
    if (may_make) return MakingIn(FolderOf(path), operation);
    Forecast folder = FolderThere(FolderOf(path), operation);
    return folder.error != 0 ? folder : Fails(operation, ERROR_FILE_NOT_FOUND);
  }
  if (state.kind != PathKind::kFile) return Fails(operation, ERROR_ACCESS_DENIED);
  if (refuse_other_names && state.other_names) return Fails(operation, ERROR_ACCESS_DENIED);
  const bool writing = (access & FILE_WRITE_DATA) != 0;
  if (writing && !state.writable) return Fails(operation, ERROR_ACCESS_DENIED);
  if (!AccessGranted(path, access)) return Fails(operation, ERROR_ACCESS_DENIED);
  return {};
}

// A file renamed over, which the system lets go only to one who may delete
// it: DELETE on it, or delete-child on its folder.
bool MayBeRenamedOver(const std::wstring& path) {
  return AccessGranted(path, DELETE) || AccessGranted(FolderOf(path), FILE_DELETE_CHILD);
}

// The target must be a regular file that may be written and deleted, and
// the stand-in beside it may be made.
Forecast Replacing(WindowsHost& host, const std::wstring& target) {
  PathState state;
  if (int number = StateAt(host, target, FinalLink::kRefused, state); number != 0) return {number, {}, {}};
  if (state.kind != PathKind::kMissing) {
    if (state.kind != PathKind::kFile || !state.writable) return Fails(kOpenOutput, ERROR_ACCESS_DENIED);
    if (!MayBeRenamedOver(target)) return Fails(kOpenOutput, ERROR_ACCESS_DENIED, kNotDeletable);
  }
  return MakingIn(FolderOf(target), kOpenOutput);
}

// A lock file that shuts the run out, made again as HoldLock makes it: a
// new file in its folder, renamed over the old one.
Forecast LockMadeAgain(const std::wstring& path) {
  if (!MayBeRenamedOver(path)) return Fails(kOpenLock, ERROR_ACCESS_DENIED);
  Forecast made = MakingIn(FolderOf(path), kOpenLock);
  if (made.error == 0) made.reason = kLockMadeAgain;
  return made;
}

Forecast At(Forecast forecast, const std::wstring& path) {
  forecast.full_path = Utf8From(path);
  return forecast;
}

}  // namespace

Forecast WindowsHost::ForecastOpen(const std::string& full_path, FileAccess access, FinalLink link) {
  const std::wstring path = WideFrom(full_path, CP_UTF8);
  // A file that may not be reached through a link must have one name too.
  const bool refuse_other_names = link == FinalLink::kRefused;
  switch (access) {
    case FileAccess::kInput:
      return At(OpeningOrMaking(*this, path, link, kOpenInput, FILE_READ_DATA, false, refuse_other_names), path);
    case FileAccess::kReplace:
      return At(Replacing(*this, path), path);
    case FileAccess::kAppend: {
      constexpr DWORD kAppending = FILE_READ_DATA | FILE_WRITE_DATA;
      Forecast there = OpeningOrMaking(*this, path, FinalLink::kRefused, kOpenAppend, kAppending, true, true);
      // One that may not be made in the root is appended in the current
      // directory instead, as OpenAppend does.
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (there.error == 0 || !InRoot(path) || attributes != INVALID_FILE_ATTRIBUTES ||
          there.error != NumberFor(kOpenAppend, ERROR_ACCESS_DENIED)) {
        return At(there, path);
      }
      const std::wstring beside = InCurrentDirectory(path.substr(NameStart(path)));
      if (beside == path) return At(there, path);
      Forecast instead = OpeningOrMaking(*this, beside, FinalLink::kRefused, kOpenAppend, kAppending, true, true);
      if (instead.error != 0) return At(there, path);
      return At(instead, beside);
    }
    case FileAccess::kRecord:
      return At(OpeningOrMaking(*this, path, FinalLink::kRefused, kOpenRecord, FILE_READ_DATA, true, false), path);
  }
  return At(Fails(kOpenInput, ERROR_INVALID_PARAMETER), path);
}

Forecast WindowsHost::ForecastLock(const std::string& lock_path) {
  const std::wstring path = WideFrom(lock_path, CP_UTF8);
  Forecast opened =
      OpeningOrMaking(*this, path, FinalLink::kRefused, kOpenLock, FILE_READ_DATA | FILE_WRITE_DATA, true, false);
  if (opened.error == NumberFor(kOpenLock, ERROR_ACCESS_DENIED) && MadeAgainWhenRefused(path)) {
    opened = LockMadeAgain(path);
  }
  return At(opened, path);
}

// Files here are shared by their access lists, not by a group's bits.
bool WindowsHost::GroupStopsAtLock(const std::string&, const std::string&) { return false; }

}  // namespace vortella::win32
