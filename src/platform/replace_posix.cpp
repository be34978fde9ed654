// The crash-safe replacement of a file on POSIX systems.
//
// A file opened for replacement is written as a new file in its target's
// directory and takes the target's place only when it is closed: made
// durable (fsync), given its hidden stand-in name, renamed over the target;
// at the end of the run the directory is made durable too. A kill at any
// moment leaves the target entirely old or entirely new.
//
// The new file is unnamed (O_TMPFILE) until it is complete, so a run killed
// while writing leaves nothing behind; it is given its name through
// /proc/self/fd. Where that cannot be done (no O_TMPFILE in the file system,
// no /proc in a chroot or a container) it is a named stand-in from the start,
// created exclusively. Stand-ins that killed runs left behind are removed by
// the next replacement in the directory, which always runs under the node
// lock: a stand-in found then belongs to a run that is over.
//
// The target must be a regular file that may be written: a link, a pipe or
// a device in its place is refused, and the new file keeps the old one's
// permission bits (never its set-user-id, set-group-id or sticky bits) and,
// where the user is a member of it, its group: the board's nodes may be
// users of their own who share the board's group.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

constexpr std::string_view kStandInMark = ".vortella-new-";
constexpr std::size_t kStandInTagLength = 6;

bool IsTagCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A stand-in of this target, exactly as StandInName makes them.
bool IsStandInOf(std::string_view name, std::string_view leaf) {
  const std::size_t tag_at = 1 + leaf.size() + kStandInMark.size();
  if (name.size() != tag_at + kStandInTagLength || name.front() != '.') return false;
  if (name.substr(1, leaf.size()) != leaf || name.substr(1 + leaf.size(), kStandInMark.size()) != kStandInMark) {
    return false;
  }
  std::string_view tag = name.substr(tag_at);
  return std::all_of(tag.begin(), tag.end(), IsTagCharacter);
}

void RemoveStandIns(const std::string& directory, const std::string& leaf) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;  // a directory that can be written but not read
  while (dirent* entry = readdir(listing)) {
    if (IsStandInOf(entry->d_name, leaf)) unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

// The process's own tag: its id in six base-36 digits.
std::string ProcessTag() {
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tag(kStandInTagLength, '0');
  unsigned long id = static_cast<unsigned long>(getpid());
  for (std::size_t i = kStandInTagLength; i-- > 0 && id > 0; id /= 36) tag[i] = kDigits[id % 36];
  return tag;
}

std::string DescriptorPath(int fd) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return path;
}

// Whether an unnamed file can be given a name later: that goes through /proc.
bool CanNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Links the unnamed file under its stand-in name (one left by a killed
// process with the same id is replaced).
std::string NameUnnamedFile(const OpenFileRecord& record) {
  std::string named = StandInName(record.target, ProcessTag());
  std::string source = DescriptorPath(record.fd);
  bool linked = linkat(AT_FDCWD, source.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0;
  if (!linked && errno == EEXIST) {
    unlink(named.c_str());
    linked = linkat(AT_FDCWD, source.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  if (!linked) RaiseHostError(kOpenOutput, errno);
  return named;
}

}  // namespace

std::string StandInName(const std::string& target, std::string_view tag) {
  std::string leaf(1, '.');
  leaf.append(LeafOf(target)).append(kStandInMark).append(tag);
  return JoinHost(ParentOf(target), leaf);
}

HostFile PosixHost::OpenReplacement(const std::string& target) {
  OpenFileRecord record;
  record.access = FileAccess::kReplace;
  record.target = target;
  // The target must be one that may be written: the refusal comes now, when
  // the channel opens, as it would for the file itself.
  bool keep_mode = false;
  mode_t mode = 0;
  gid_t group = static_cast<gid_t>(-1);
  int probe = OpenFlags(target, O_WRONLY | O_NOFOLLOW);
  if (probe >= 0) {
    struct stat old = RequireRegularFile(probe, kOpenOutput);
    mode = old.st_mode & 0777;
    group = old.st_gid;
    keep_mode = true;
    close(probe);
  } else if (errno != ENOENT) {
    RaiseHostError(kOpenOutput, errno);
  }

  std::string directory = ParentOf(target);
  RemoveStandIns(directory, LeafOf(target));
  int fd = CanNameUnnamedFiles() ? OpenFlags(directory, O_TMPFILE | O_WRONLY) : -1;
  if (fd >= 0) {
    record.unnamed = true;
  } else if (!CanNameUnnamedFiles() || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    record.temporary = StandInName(target, "XXXXXX");
    fd = mkostemp(record.temporary.data(), O_CLOEXEC);
    if (fd < 0) RaiseHostError(kOpenOutput, errno);
    if (!keep_mode) mode = NewFileMode();
    keep_mode = true;
  } else {
    RaiseHostError(kOpenOutput, errno);
  }
  if (!GiveGroup(fd, group) || (keep_mode && fchmod(fd, mode) != 0)) {
    int error = errno;
    close(fd);
    if (!record.temporary.empty()) unlink(record.temporary.c_str());
    RaiseHostError(kOpenOutput, error);
  }
  record.fd = fd;
  open_files_.push_back(record);
  return fd;
}

void PosixHost::Replace(const OpenFileRecord& record) {
  int fd = record.fd;
  std::string named = record.temporary;
  try {
    if (fsync(fd) != 0) RaiseHostError(kSync, errno);
    if (record.unnamed) named = NameUnnamedFile(record);
    if (rename(named.c_str(), record.target.c_str()) != 0) RaiseHostError(kOpenOutput, errno);
    named.clear();  // it is the target now
    RememberReplacedDirectory(ParentOf(record.target), fd);
  } catch (const NumberedError&) {
    close(fd);
    if (!named.empty()) unlink(named.c_str());
    throw;
  }
  close(fd);
}

void PosixHost::RememberReplacedDirectory(const std::string& directory, int file_fd) {
  for (const ReplacedDirectory& known : replaced_directories_) {
    if (known.path == directory) return;
  }
  ReplacedDirectory replaced{directory, OpenFlags(directory, O_RDONLY | O_DIRECTORY), false};
  if (replaced.fd < 0) {
    // A directory that may be written but not read cannot be opened to be
    // synced: the whole file system is, through the file just put in it.
    replaced.fd = fcntl(file_fd, F_DUPFD_CLOEXEC, 0);
    replaced.whole_file_system = true;
    if (replaced.fd < 0) RaiseHostError(kSync, errno);
  }
  replaced_directories_.push_back(replaced);
}

void PosixHost::CommitWrites() {
  int sync_error = 0;
  for (const ReplacedDirectory& replaced : replaced_directories_) {
    int synced = replaced.whole_file_system ? syncfs(replaced.fd) : fsync(replaced.fd);
    if (synced != 0 && sync_error == 0) sync_error = errno;
    close(replaced.fd);
  }
  replaced_directories_.clear();
  if (sync_error != 0) RaiseHostError(kSync, sync_error);
}

}  // namespace vortella::posix
