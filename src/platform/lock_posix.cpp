// Locks on POSIX systems: the node lock, which keeps the runs of a board's
// nodes from reading and replacing the list at the same time, and an
// appending file's turn.
//
// The node lock is a write lock on the whole lock file, held by the open
// file description (F_OFD_SETLK): closing another descriptor of the file
// does not let it go, and the system lets it go however the process ends.
// Whoever may open the lock file can hold the nodes off, with a lock of
// their own (a read lock needs no more than read access): it is made with
// the plain bulletin's group (where the user is a member of it) and bits
// for its user and group only, the group's read only together with its
// write, and a run that owns a lock file whose bits let in readers who may
// not write takes those bits away before it locks. It is never removed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

// The user who makes the lock file can always open it for writing, even
// when the bulletin it is modelled on was read-only at the time.
constexpr mode_t kOwnerReadWrite = 0600;

int TryNodeLock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  return errno == EACCES ? EWOULDBLOCK : errno;
}

// The group and other bits a lock file may have: none for others, and the
// group's read only together with its write.
mode_t BoardOnly(mode_t bits) {
  bits &= S_IRGRP | S_IWGRP;
  return (bits & S_IWGRP) != 0 ? bits : 0;
}

// The model of a new lock file: the plain bulletin, where it is a regular
// file of its own (not a link, which may lead to anyone's file).
bool ReadModel(const std::string& model_path, struct stat& model) {
  return lstat(model_path.c_str(), &model) == 0 && S_ISREG(model.st_mode) && !HasOtherNames(model);
}

// Takes from a lock file of this user's the bits that let in readers who
// may not write; false with errno set when the system fails.
bool ShutOutReaders(int fd, const struct stat& info) {
  const mode_t bits = info.st_mode & 07777;
  const mode_t wanted = (bits & ~mode_t{S_IRWXG | S_IRWXO}) | BoardOnly(bits);
  if (wanted == bits || HasOtherNames(info) || info.st_uid != geteuid()) return true;
  return GiveGroupAndBits(fd, static_cast<gid_t>(-1), wanted);
}

// Makes the lock file exclusively, with the model's group and bits for the
// board only; -1 with errno set when the system refuses (EEXIST: another
// run made it first).
int MakeLockFile(const std::string& lock_path, const std::string& model_path) {
  struct stat model {};
  const bool modelled = ReadModel(model_path, model);
  const mode_t bits = BoardOnly(modelled ? model.st_mode : NewFileMode()) | kOwnerReadWrite;
  int fd = OpenWithBits(AT_FDCWD, lock_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, bits);
  if (fd >= 0 && !GiveGroupAndBits(fd, modelled ? model.st_gid : static_cast<gid_t>(-1), bits)) {
    int error = errno;
    close(fd);
    RaiseHostError(kOpenLock, error);
  }
  return fd;
}

int OpenLockFile(const std::string& lock_path, const std::string& model_path) {
  int fd = OpenFlags(lock_path, O_RDWR | O_NOFOLLOW);
  bool made = false;
  if (fd < 0 && errno == ENOENT) {
    fd = MakeLockFile(lock_path, model_path);
    made = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = OpenFlags(lock_path, O_RDWR | O_NOFOLLOW);
  }
  if (fd < 0) RaiseHostError(kOpenLock, errno);
  struct stat info = RequireRegularFile(fd, kOpenLock);
  if (!made && !ShutOutReaders(fd, info)) {
    int error = errno;
    close(fd);
    RaiseHostError(kOpenLock, error);
  }
  return fd;
}

}  // namespace

int TryAppendingTurn(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  // Where the file system has no such locks, the file is appended to without
  // a turn: the error log's lines matter more than the order of two runs'.
  return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP ? 0 : errno;
}

void WaitForLock(int fd, int timeout_seconds, int (*try_lock)(int fd)) {
  int error = 0;
  bool settled = Retry(timeout_seconds, [&] {
    error = try_lock(fd);
    return error != EWOULDBLOCK && error != EINTR;
  });
  if (!settled) RaiseError(kPermissionDenied);
  if (error != 0) RaiseHostError(kLock, error);
}

void PosixHost::HoldLock(const std::string& lock_path, const std::string& model_path, int timeout_seconds) {
  ReleaseLock();
  int fd = OpenLockFile(lock_path, model_path);
  try {
    WaitForLock(fd, timeout_seconds, TryNodeLock);
  } catch (const NumberedError&) {
    close(fd);
    throw;
  }
  lock_fd_ = fd;
}

void PosixHost::ReleaseLock() {
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

}  // namespace vortella::posix
