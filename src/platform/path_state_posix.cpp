// What stands at a path on POSIX systems, asked with stat and faccessat (MayUse):
// nothing is opened and nothing is created.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {

int MayUse(int directory, const std::string& name, int mode, int flags) {
  if (faccessat(directory, name.c_str(), mode, flags) == 0) return 0;
  if (errno != EPERM && errno != ENOSYS) return -1;
  if (syscall(SYS_faccessat, directory, name.c_str(), mode) == 0) return 0;
  return errno == EPERM || errno == ENOSYS ? 0 : -1;
}

bool OwnerMayWrite(const struct stat& info) { return info.st_uid == EffectiveUser() && (info.st_mode & S_IWUSR) != 0; }

PathState PosixHost::QueryPath(const std::string& full_path, FinalLink link) {
  struct stat info {};
  const char* path = full_path.c_str();
  if ((link == FinalLink::kFollowed ? stat(path, &info) : lstat(path, &info)) != 0) {
    int error = errno;
    if (error != ENOENT && error != ENOTDIR) RaiseHostError(kPath, error);
    // Spelt otherwise on disk, it is there all the same.
    if (const std::string spelt = SpeltOnDisk(full_path); spelt != full_path) return QueryPath(spelt, link);
    // A link that leads nowhere is there, as something that is not a file.
    if (link == FinalLink::kFollowed && lstat(path, &info) == 0) return {PathKind::kOther, false};
    return {};
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return {PathKind::kOther, false};
  // A file is read through links only where each is trusted, as the run
  // reads it.
  if (link == FinalLink::kFollowed && S_ISREG(info.st_mode) && !LeadsThroughTrustedLinks(full_path, info)) {
    return {PathKind::kOther, false};
  }
  // A file is written where it stands; a directory must be searched as
  // well as written for a file to be created in it. The effective user is
  // asked, as the opens would be.
  bool directory = S_ISDIR(info.st_mode);
  PathState state{directory ? PathKind::kDirectory : PathKind::kFile,
                  MayUse(AT_FDCWD, full_path, directory ? W_OK | X_OK : W_OK, AT_EACCESS) == 0,
                  !directory && HasOtherNames(info)};
  // Into a directory, only where it may be searched as well.
  const mode_t others = directory ? S_IWOTH | S_IXOTH : S_IWOTH;
  state.everyone_may_write = (info.st_mode & others) == others;
  state.grouped = true;
  state.group = info.st_gid;
  state.group_may_read = (info.st_mode & S_IRGRP) != 0;
  state.group_may_write = (info.st_mode & S_IWGRP) != 0;
  struct tm modified {};
  if (!directory && localtime_r(&info.st_mtime, &modified) != nullptr) {
    state.dated = true;
    state.modified = {modified.tm_year + 1900, modified.tm_mon + 1, modified.tm_mday, modified.tm_hour,
                      modified.tm_min,         modified.tm_sec,     0};
  }
  return state;
}

}  // namespace vortella::posix
