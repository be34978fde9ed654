// What a run's open of a file would meet on POSIX systems, foretold by the
// rules those opens follow (files_posix.cpp, replace_posix.cpp,
// lock_posix.cpp): asked with stat, faccessat (MayUse) and the file attributes
// (FS_IOC_GETFLAGS, read through a descriptor opened for reading alone).
// Nothing is opened for writing and nothing is made.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

constexpr std::string_view kImmutableFile = "the file is immutable (chattr +i)";
constexpr std::string_view kAppendOnlyFile = "the file is append-only (chattr +a)";
constexpr std::string_view kImmutableDirectory = "the directory is immutable (chattr +i)";
constexpr std::string_view kAppendOnlyDirectory =
    "the directory is append-only (chattr +a): no name in it may be replaced";
constexpr std::string_view kPlantedLockFile =
    "the file is another user's in a directory anyone may write, where anyone may have put it";
constexpr std::string_view kStickyDirectory =
    "the directory is sticky (chmod +t): only the file's owner, the directory's owner or root may replace it";

Forecast Fails(Operation operation, int error, std::string_view reason = {}) {
  return {NumberFor(operation, error), std::string(reason), {}};
}

// The same, for a refusal that comes only at a replacement's rename.
Forecast FailsAtRename(int error, std::string_view reason) {
  Forecast forecast = Fails(kOpenOutput, error, reason);
  forecast.at_rename = true;
  return forecast;
}

// The attributes that refuse changes (immutable, append-only); none where
// the file system keeps none or the file may not be read.
unsigned Attributes(const std::string& path, bool directory) {
  int fd = OpenFlags(path, O_RDONLY | (directory ? O_DIRECTORY : O_NOFOLLOW));
  if (fd < 0) return 0;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  close(fd);
  return static_cast<unsigned>(flags);
}

// A file made in the directory, and, where replacing, a name in it
// replaced: the directory must be there, searched and written, and its
// attributes allow it.
Forecast MakingIn(const std::string& directory, Operation operation, bool replacing) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return Fails(operation, errno);
  if (!S_ISDIR(info.st_mode)) return Fails(operation, ENOTDIR);
  const unsigned flags = Attributes(directory, true);
  if ((flags & FS_IMMUTABLE_FL) != 0) return Fails(operation, EPERM, kImmutableDirectory);
  if (replacing && (flags & FS_APPEND_FL) != 0) return Fails(operation, EPERM, kAppendOnlyDirectory);
  if (MayUse(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0) return Fails(operation, errno);
  return {};
}

// An existing file opened where it stands with these access bits (R_OK,
// W_OK): a regular file, with no other name where other names are refused
// (RequireRegularFile's refusal), that its attributes and permissions let
// be opened so.
Forecast OpeningExisting(const std::string& path, const struct stat& info, Operation operation, int access,
                         bool appending, bool refuse_other_names) {
  if (!S_ISREG(info.st_mode)) return Fails(operation, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  if (refuse_other_names && HasOtherNames(info)) return Fails(operation, EINVAL);
  if ((access & W_OK) != 0) {
    const unsigned flags = Attributes(path, false);
    if ((flags & FS_IMMUTABLE_FL) != 0) return Fails(operation, EPERM, kImmutableFile);
    if ((flags & FS_APPEND_FL) != 0 && !appending) return Fails(operation, EPERM, kAppendOnlyFile);
  }
  if (MayUse(AT_FDCWD, path, access, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return Fails(operation, errno);
  }
  return {};
}

// A file opened where it stands, or made where it is missing.
Forecast OpeningOrMaking(const std::string& path, FinalLink link, Operation operation, int access, bool appending,
                         bool may_make, bool refuse_other_names) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Fails(operation, errno);
    if (!may_make) return Fails(operation, ENOENT);
    return MakingIn(ParentOf(path), operation, false);
  }
  if (S_ISLNK(info.st_mode)) {
    if (link == FinalLink::kRefused) return Fails(operation, ELOOP);
    if (stat(path.c_str(), &info) != 0) return Fails(operation, errno == ENOENT ? ELOOP : errno);
  }
  return OpeningExisting(path, info, operation, access, appending, refuse_other_names);
}

// The target's directory must let a new file be made and renamed over the
// target (which a sticky directory lets only some do), and the target must
// be a regular file that may be written and whose name may be replaced.
Forecast Replacing(const std::string& target) {
  const std::string directory = ParentOf(target);
  Forecast made = MakingIn(directory, kOpenOutput, true);
  struct stat info {};
  if (lstat(target.c_str(), &info) != 0) {
    if (errno != ENOENT || made.error != 0) return made.error != 0 ? made : Fails(kOpenOutput, errno);
    return made;
  }
  if (!S_ISREG(info.st_mode)) return Fails(kOpenOutput, EINVAL);
  const unsigned flags = Attributes(target, false);
  if ((flags & FS_IMMUTABLE_FL) != 0) return Fails(kOpenOutput, EPERM, kImmutableFile);
  if ((flags & FS_APPEND_FL) != 0) return FailsAtRename(EPERM, kAppendOnlyFile);
  if (!OwnerMayWrite(info) && MayUse(AT_FDCWD, target, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return Fails(kOpenOutput, errno);
  }
  if (made.error != 0) return made;
  struct stat folder {};
  const uid_t user = EffectiveUser();
  if (stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && user != 0 &&
      user != info.st_uid && user != folder.st_uid) {
    return Fails(kOpenOutput, EPERM, kStickyDirectory);
  }
  return {};
}

Forecast At(Forecast forecast, const std::string& full_path) {
  forecast.full_path = full_path;
  return forecast;
}

}  // namespace

Forecast PosixHost::ForecastOpen(const std::string& given_path, FileAccess access, FinalLink link) {
  // Where it is, spelt as the run's open would find it.
  const std::string full_path = SpeltIfMissing(given_path);
  // A file that may not be reached through a link must have one name too.
  const bool refuse_other_names = link == FinalLink::kRefused;
  switch (access) {
    case FileAccess::kInput:
      return At(OpeningOrMaking(full_path, link, kOpenInput, R_OK, false, false, refuse_other_names), full_path);
    case FileAccess::kReplace:
      return At(Replacing(full_path), full_path);
    case FileAccess::kAppend: {
      const int rights = (kAppendingFlags & O_ACCMODE) == O_RDWR ? R_OK | W_OK : W_OK;
      const bool appending = (kAppendingFlags & O_APPEND) != 0;
      return At(OpeningOrMaking(full_path, FinalLink::kRefused, kOpenAppend, rights, appending, true, true),
                full_path);
    }
    case FileAccess::kRecord:
      // Opened read-only where it may not be written.
      return At(OpeningOrMaking(full_path, FinalLink::kRefused, kOpenRecord, R_OK, false, true, true), full_path);
  }
  return At(Fails(kOpenInput, EINVAL), full_path);
}

Forecast PosixHost::ForecastLock(const std::string& given_lock_path) {
  const std::string lock_path = SpeltIfMissing(given_lock_path);
  Forecast forecast = OpeningOrMaking(lock_path, FinalLink::kRefused, kOpenLock, R_OK | W_OK, false, true, false);
  struct stat lock {};
  if (forecast.error == 0 && lstat(lock_path.c_str(), &lock) == 0 && MayBePlantedLockFile(lock, lock_path)) {
    forecast = Fails(kOpenLock, EACCES, kPlantedLockFile);
  }
  return At(forecast, lock_path);
}

// The group may write the file where its group bits let it, and the lock
// file opens for reading and writing to that group only where it is of
// the same group and its bits let both.
bool PosixHost::GroupStopsAtLock(const std::string& lock_path, const std::string& full_path) {
  try {
    const PathState lock = QueryPath(lock_path, FinalLink::kRefused);
    if (lock.kind != PathKind::kFile || !lock.grouped) return false;
    const PathState file = QueryPath(full_path, FinalLink::kRefused);
    if (file.kind != PathKind::kFile || !file.group_may_write) return false;
    return lock.group != file.group || !lock.group_may_read || !lock.group_may_write;
  } catch (const NumberedError&) {
    return false;
  }
}

}  // namespace vortella::posix
