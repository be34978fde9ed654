// Locks on POSIX systems: the node lock, which keeps the runs of a board's
// nodes from reading and replacing the list at the same time, and an
// appending file's turn.
//
// The node lock is a write lock on the whole lock file, held by the open
// file description (F_OFD_SETLK): closing another descriptor of the file
// does not let it go, and the system lets it go however the process ends.
// The lock file is created with the plain bulletin's group (where the user
// is a member of it) and its permission bits for its user and group only,
// so that nobody else can open it and hold the nodes off with a lock of
// their own; it is never removed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

constexpr mode_t kBoardOnly = 0660;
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

// The permission bits a new lock file gets: the model's, or those a new
// bulletin would get, for the board's user and group only.
mode_t LockFileMode(const struct stat* model) {
  mode_t bits = model != nullptr ? model->st_mode : NewFileMode();
  return (bits & kBoardOnly) | kOwnerReadWrite;
}

int OpenLockFile(const std::string& lock_path, const std::string& model_path) {
  int fd = OpenFlags(lock_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    struct stat model {};
    const bool modelled = stat(model_path.c_str(), &model) == 0;
    if (!GiveGroupAndBits(fd, modelled ? model.st_gid : static_cast<gid_t>(-1),
                          LockFileMode(modelled ? &model : nullptr))) {
      int error = errno;
      close(fd);
      RaiseHostError(kOpenLock, error);
    }
  } else if (errno == EEXIST) {
    fd = OpenFlags(lock_path, O_RDWR | O_NOFOLLOW);
  }
  if (fd < 0) RaiseHostError(kOpenLock, errno);
  RequireRegularFile(fd, kOpenLock);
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
