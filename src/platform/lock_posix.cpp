// Locks on POSIX systems: the node lock, which keeps the runs of a board's
// nodes from reading and replacing the list at the same time, the end of
// the waits of a run that holds it, and an appending file's turn.
//
// The other nodes wait for the lock 10 s: a run that holds it ends what it
// waits for, all its waits together, a second before that (9 s after it took
// the lock), so that a node that began to wait as it took the lock gets it.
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

#include <time.h>

#include <cerrno>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

// What a run does after its last wait (it logs the error and closes its
// files) takes far less than this.
constexpr int kEndingSeconds = 1;

// While the node lock is held: when the run's waits must be over.
bool holding = false;
timespec waits_end{};

timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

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

timespec WaitEnd(int timeout_seconds) {
  timespec end = MonotonicNow();
  end.tv_sec += timeout_seconds;
  return holding && Before(waits_end, end) ? waits_end : end;
}

bool HasPassed(const timespec& moment) { return !Before(MonotonicNow(), moment); }

int MillisecondsUntil(const timespec& moment) {
  const timespec now = MonotonicNow();
  if (!Before(now, moment)) return 0;
  const long long left = (moment.tv_sec - now.tv_sec) * 1000LL + (moment.tv_nsec - now.tv_nsec) / 1'000'000;
  return static_cast<int>(left < 1 ? 1 : left);
}

bool HoldsNodeLock() { return holding; }

bool TakeAppendingTurn(int fd, int timeout_seconds) {
  int error = 0;
  const bool settled = Retry(timeout_seconds, [&] {
    error = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    return error != EWOULDBLOCK && error != EINTR;
  });
  if (!settled || error == 0) return settled;
  // A file system without such locks has no turns to take.
  if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) return false;
  RaiseHostError(kLock, error);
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
  // Another node may have begun to wait for the lock just now: everything
  // this run waits for from here on ends before that node gives up.
  waits_end = MonotonicNow();
  waits_end.tv_sec += timeout_seconds > kEndingSeconds ? timeout_seconds - kEndingSeconds : 0;
  holding = true;
}

void PosixHost::ReleaseLock() {
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
  holding = false;
}

}  // namespace vortella::posix
