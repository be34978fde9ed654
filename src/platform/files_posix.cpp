// Opening, reading, writing and closing files on POSIX systems.
//
// Every open is made non-blocking (O_NONBLOCK): a FIFO, a device or a
// socket in a file's place is then refused at once (75) instead of holding
// the run, and the node lock with it. Only a lease on the file is waited
// for, a while (OpenFlags). A symbolic link in a file's place is
// refused (O_NOFOLLOW) unless the open says otherwise.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

// Raises an open's failure to find the name: a name that does not exist is
// told apart from a link whose target does not (which is not a missing
// file) and from a name whose directory does not exist (a missing path).
[[noreturn]] void RaiseNotOpened(const std::string& path, int flags, Operation operation, int error) {
  struct stat info {};
  if (error == ENOENT && (flags & O_CREAT) == 0 && lstat(path.c_str(), &info) == 0) error = ELOOP;
  if (error == ENOENT && stat(ParentOf(path).c_str(), &info) != 0) RaiseHostError(kPath, errno);
  RaiseHostError(operation, error);
}

// Opens or raises.
int OpenOrRaise(const std::string& path, int flags, Operation operation) {
  int fd = OpenFlags(path, flags);
  if (fd >= 0) return fd;
  RaiseNotOpened(path, flags, operation, errno);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A link is trusted where it belongs to this user or to the owner of the
// file it is to lead to.
bool IsTrustedLink(const struct stat& link, const struct stat& target) {
  return link.st_uid == EffectiveUser() || link.st_uid == target.st_uid;
}

// A link at the path is followed only where every link on the way is
// trusted (LeadsThroughTrustedLinks): the one who names the path means what
// the owners of the links made them lead to, not what another user has put
// there. The name, looked at before and after the open, must be the same
// either way, and where it is no link it must be the file opened (not one
// put back after a link was opened).
bool MayFollow(const std::string& path, const struct stat& before, const struct stat& target) {
  struct stat after {};
  if (!LeadsThroughTrustedLinks(path, target, &after)) return false;
  return SameFile(after, before) || (!S_ISLNK(before.st_mode) && !S_ISLNK(after.st_mode));
}

// The group and bits of a new appending file: those of its directory's
// group where the group may add files there (read only with write), none
// for anyone else, so that no reader can open it and hold its turn.
void AppendingModel(const std::string& path, gid_t& group, mode_t& bits) {
  struct stat directory {};
  group = static_cast<gid_t>(-1);
  bits = kOwnerReadWrite;
  if (stat(ParentOf(path).c_str(), &directory) == 0 && (directory.st_mode & S_IWGRP) != 0) {
    group = directory.st_gid;
    bits |= S_IRGRP | S_IWGRP;
  }
}

// Opens the appending file for reading and appending (O_APPEND: a file
// the system lets only be appended to is written too), made when missing.
int OpenForAppending(const std::string& path) {
  constexpr int kFlags = kAppendingFlags;
  int fd = OpenFlags(path, kFlags);
  if (fd < 0 && IsMissingName(errno)) {
    const std::string spelt = SpeltOnDisk(path);
    if (spelt != path) return OpenForAppending(spelt);
  }
  if (fd < 0 && errno == ENOENT) {
    gid_t group = static_cast<gid_t>(-1);
    mode_t bits = 0;
    AppendingModel(path, group, bits);
    fd = OpenWithBits(AT_FDCWD, path, kFlags | O_CREAT | O_EXCL, kOwnerReadWrite);
    if (fd >= 0 && !GiveGroupAndBits(fd, group, bits)) {
      int error = errno;
      close(fd);
      RaiseHostError(kOpenAppend, error);
    }
    if (fd < 0 && errno == EEXIST) fd = OpenFlags(path, kFlags);
  }
  if (fd < 0) {
    int error = errno;
    struct stat info {};
    if (error == ENOENT && lstat(path.c_str(), &info) == 0) error = ELOOP;
    RaiseHostError(kOpenAppend, error);
  }
  return fd;
}

// Waits at most milliseconds (Retry, which ends it with the run's waits
// while the run holds the node lock) for the exclusive turn at an
// appending file: a lock on the whole file (flock). False when the file
// system has no such locks, or when the wait is over without the turn
// (whoever may read the file can hold it off): the lines are then appended
// without a turn. Any other failure of the lock is an error.
bool TakeAppendingTurn(int fd, int milliseconds) {
  int error = 0;
  const bool settled = Retry(milliseconds, [&] {
    error = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    return error != EWOULDBLOCK && error != EINTR;
  });
  if (!settled || error == 0) return settled;
  // A file system without such locks has no turns to take.
  if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) return false;
  RaiseHostError(kLock, error);
}

// An appending file is written in the file's turn where it can be had, so
// that two runs logging at once each find the end the other left. Whoever
// may read the file can hold the turn off: once the wait is over, the lines
// are appended without it, each group written at once by O_APPEND after
// whatever is there.
int OpenAppending(const std::string& path, bool& turn) {
  int fd = OpenForAppending(path);
  RequireRegularFile(fd, kOpenAppend, true);
  try {
    turn = TakeAppendingTurn(fd, kBusyMilliseconds);
  } catch (const NumberedError&) {
    close(fd);
    throw;
  }
  return fd;
}

// Read and write, created when missing; read-only when writing is refused.
int OpenRecord(const std::string& path) {
  // Made only where no name is there in any letter case.
  int fd = OpenFlags(path, O_RDWR | O_NOFOLLOW);
  if (fd < 0 && IsMissingName(errno)) {
    const std::string spelt = SpeltOnDisk(path);
    if (spelt != path) return OpenRecord(spelt);
    fd = OpenFlags(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  }
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    int refusal = errno;
    fd = OpenFlags(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) RaiseHostError(kOpenRecord, errno == ENOENT ? refusal : errno);
  }
  if (fd < 0) RaiseHostError(kOpenRecord, errno);
  RequireRegularFile(fd, kOpenRecord, true);
  return fd;
}

// Failures to set a file's owner or bits that say only that the file system
// keeps none it can set (FAT through FUSE: ENOSYS; a share that refuses
// chmod: EPERM; EOPNOTSUPP), or, for a group, that this user may not give
// it or that this user namespace does not map it (EPERM, EINVAL).
bool KeepsNoModes(int error) { return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// The process's umask, read once: the program changes it for no longer than
// one open.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    mode_t read = umask(0);
    umask(read);
    return read;
  }();
  return mask;
}

// An appending file is written after its end, unless it was positioned
// before it (on the end-of-file mark of its tail) in its turn: it is then
// written from there, where the system lets it (not for a file that may
// only be appended to).
void WriteFromPosition(const OpenedFile& opened) {
  if (!opened.turn) return;
  const off_t position = lseek(opened.fd, 0, SEEK_CUR);
  struct stat info {};
  if (position < 0 || fstat(opened.fd, &info) != 0 || position >= info.st_size) return;
  const int flags = fcntl(opened.fd, F_GETFL);
  if (flags >= 0) fcntl(opened.fd, F_SETFL, flags & ~O_APPEND);
}

}  // namespace

int OpenAt(int directory, const std::string& name, int flags, mode_t mode) {
  // A non-blocking open is refused (EWOULDBLOCK) while a lease is held; the
  // system has then asked the holder to let it go.
  int fd = -1;
  int error = 0;
  Retry(kBusyMilliseconds, [&] {
    do {
      fd = openat(directory, name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
      error = errno;
    } while (fd < 0 && error == EINTR);
    return fd >= 0 || error != EWOULDBLOCK;
  });
  errno = error;
  return fd;
}

bool LeadsThroughTrustedLinks(const std::string& path, const struct stat& target, struct stat* named) {
  // The system follows at most 40 links for one name.
  constexpr int kMostLinks = 40;
  std::string hop = path;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (fstatat(AT_FDCWD, hop.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (links == 0 && named != nullptr) *named = info;
    if (!S_ISLNK(info.st_mode)) return SameFile(info, target);
    if (links == kMostLinks || !IsTrustedLink(info, target)) return false;
    char content[PATH_MAX];
    const ssize_t length = readlinkat(AT_FDCWD, hop.c_str(), content, sizeof content);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof content) return false;
    const std::string_view leads_to(content, static_cast<std::size_t>(length));
    hop = leads_to.front() == '/' ? std::string(leads_to) : JoinHost(ParentOf(hop), leads_to);
  }
}

struct stat RequireRegularFile(int fd, Operation operation, bool refuse_other_names) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    RaiseHostError(operation, error);
  }
  const bool regular = S_ISREG(info.st_mode);
  if (!regular || (refuse_other_names && HasOtherNames(info))) {
    close(fd);
    RaiseError(kPathFileAccessError, 0, std::string(regular ? kHasAnotherName : kNotARegularFile));
  }
  return info;
}

mode_t NewFileMode() { return 0666 & ~ProcessUmask(); }

mode_t TakenByUmask(mode_t bits) { return bits & ProcessUmask(); }

int OpenWithBits(int directory, const std::string& name, int flags, mode_t bits) {
  if ((bits & ProcessUmask()) == 0) return OpenAt(directory, name, flags, bits);
  umask(0);
  int fd = OpenAt(directory, name, flags, bits);
  int error = errno;
  umask(ProcessUmask());
  errno = error;
  return fd;
}

bool GiveGroupAndBits(int fd, gid_t group, mode_t bits) {
  // Most often a file is made with them already: one look, and nothing to change.
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & 07777) == bits &&
      (group == static_cast<gid_t>(-1) || info.st_gid == group)) {
    return true;
  }
  // The group first: the bits for a group are for that one.
  if (group != static_cast<gid_t>(-1) && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    if (!KeepsNoModes(errno)) return false;
    bits &= ~mode_t{S_IRWXG};  // they would be another group's
  }
  return fchmod(fd, bits) == 0 || KeepsNoModes(errno);
}

DirectoryHandle OpenDirectory(const std::string& path, Operation operation) {
  DirectoryHandle directory{OpenFlags(path, O_RDONLY | O_DIRECTORY), true};
  if (directory.fd < 0 && errno == EACCES) directory = {OpenFlags(path, O_PATH | O_DIRECTORY), false};
  if (directory.fd < 0) RaiseHostError(operation, errno);
  return directory;
}

HostFile PosixHost::OpenFile(const std::string& full_path, FileAccess access, FinalLink link) {
  switch (access) {
    case FileAccess::kInput:
      return OpenInput(full_path, link);
    case FileAccess::kReplace:
      return OpenReplacement(full_path);
    case FileAccess::kAppend: {
      bool turn = false;
      Remember(OpenAppending(full_path, turn), access);
      open_files_.back().turn = turn;
      return open_files_.back().fd;
    }
    case FileAccess::kRecord:
      return Remember(OpenRecord(full_path), access);
  }
  RaiseError(kBadFileMode);
}

HostFile PosixHost::OpenInput(const std::string& path, FinalLink link) {
  const bool following = link == FinalLink::kFollowed;
  // A file that may be reached through a link is first opened as if it may
  // not: most often no link is there, and nothing more need be looked at.
  int fd = OpenFlags(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0 && IsMissingName(errno)) {
    const int missing = errno;
    const std::string spelt = SpeltOnDisk(path);
    if (spelt != path) return OpenInput(spelt, link);
    errno = missing;
  }
  const bool through_link = fd < 0 && following && errno == ELOOP;
  if (fd < 0 && !through_link) RaiseNotOpened(path, O_RDONLY, kOpenInput, errno);
  struct stat before {};
  if (through_link) {
    if (lstat(path.c_str(), &before) != 0) before.st_mode = 0;
    fd = OpenOrRaise(path, O_RDONLY, kOpenInput);
  }
  struct stat info = RequireRegularFile(fd, kOpenInput, !following);
  if (through_link && !MayFollow(path, before, info)) {
    close(fd);
    RaiseHostError(kOpenInput, ELOOP);
  }
  if (!through_link) {
    last_input_path_ = path;
    last_input_ = info;
  }
  Remember(fd, FileAccess::kInput);
  OpenedFile& opened = open_files_.back();
  // A file system that tells no size (some give 0 for a file with data) is
  // read until a read gives nothing.
  opened.sized = info.st_size > 0;
  opened.unread = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

std::size_t PosixHost::ReadFile(HostFile file, char* buffer, std::size_t size) {
  OpenedFile* opened = Find(file);
  bool sized = opened != nullptr && opened->sized;
  if (sized && opened->unread == 0) return 0;
  for (;;) {
    ssize_t got = read(file, buffer, size);
    if (got >= 0) {
      std::size_t count = static_cast<std::size_t>(got);
      if (opened != nullptr && count > 0) opened->moved = true;
      // A short read is not the end (network and user-space file systems
      // give them); only a read that gives nothing is.
      if (sized) opened->unread = count == 0 ? 0 : opened->unread - std::min<std::uint64_t>(opened->unread, count);
      return count;
    }
    if (errno != EINTR) RaiseHostError(kRead, errno);
  }
}

void PosixHost::WriteFile(HostFile file, const char* bytes, std::size_t size) {
  OpenedFile* opened = Find(file);
  if (opened != nullptr && opened->access == FileAccess::kAppend && !opened->written) WriteFromPosition(*opened);
  if (opened != nullptr) {
    opened->written = true;
    opened->moved = true;
  }
  WriteAll(file, bytes, size, kWrite);
}

std::uint64_t PosixHost::FileSize(HostFile file) {
  struct stat info {};
  if (fstat(file, &info) != 0) RaiseHostError(kRead, errno);
  return static_cast<std::uint64_t>(info.st_size);
}

void PosixHost::SeekFile(HostFile file, std::uint64_t offset) {
  OpenedFile* opened = Find(file);
  // A file not yet read, written or moved is at its start already.
  if (opened != nullptr && !opened->moved && offset == 0) return;
  if (opened != nullptr) {
    opened->sized = false;
    opened->moved = true;
  }
  if (lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0) RaiseHostError(kRead, errno);
}

void PosixHost::CloseFile(HostFile file) {
  OpenedFile opened = Forget(file);
  if (opened.access == FileAccess::kReplace) {
    Replace(opened, std::string(), false);
    return;
  }
  int sync_error = (opened.written && fsync(file) != 0) ? errno : 0;
  close(file);
  if (sync_error != 0) RaiseHostError(kSync, sync_error);
}

void PosixHost::DiscardFile(HostFile file) {
  OpenedFile opened = Forget(file);
  close(file);
  if (opened.access == FileAccess::kReplace) DropStandIn(opened);
}

Placement PosixHost::CloseReplacement(HostFile file, const std::string& held_path, bool through_held) {
  OpenedFile* opened = Find(file);
  if (opened == nullptr || opened->access != FileAccess::kReplace) {
    CloseFile(file);
    return Placement::kReplaced;
  }
  OpenedFile replacement = Forget(file);
  return Replace(replacement, LeafOf(held_path), through_held);
}

bool PosixHost::BelongsToUserOr(HostFile file, const std::string& model_path) {
  struct stat held {}, model {};
  if (fstat(file, &held) != 0) RaiseHostError(kRead, errno);
  if (held.st_uid == geteuid()) return true;
  return lstat(SpeltIfMissing(model_path).c_str(), &model) == 0 && held.st_uid == model.st_uid;
}

HostFile PosixHost::Remember(int fd, FileAccess access) {
  OpenedFile opened;
  opened.fd = fd;
  opened.access = access;
  open_files_.push_back(opened);
  return fd;
}

OpenedFile* PosixHost::Find(HostFile file) {
  for (OpenedFile& opened : open_files_) {
    if (opened.fd == file) return &opened;
  }
  return nullptr;
}

OpenedFile PosixHost::Forget(HostFile file) {
  OpenedFile opened;
  opened.fd = file;
  for (auto it = open_files_.begin(); it != open_files_.end(); ++it) {
    if (it->fd == file) {
      opened = *it;
      open_files_.erase(it);
      break;
    }
  }
  return opened;
}

void PosixHost::WriteAll(int fd, const char* bytes, std::size_t size, Operation operation) {
  while (size > 0) {
    std::size_t piece = size;
    if (!ConsoleTakesMore(fd, operation, piece)) RaiseHostError(operation, ETIMEDOUT);
    ssize_t wrote = write(fd, bytes, piece);
    if (wrote > 0) {
      bytes += wrote;
      size -= static_cast<std::size_t>(wrote);
    } else if (wrote == 0) {
      RaiseHostError(operation, ENOSPC);
    } else if (errno != EINTR) {
      RaiseHostError(operation, errno);
    }
  }
}

}  // namespace vortella::posix
