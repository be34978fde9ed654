// The node lock on POSIX systems, which keeps the runs of a board's nodes
// from reading and replacing the list at the same time, the end of the
// waits of a run that holds it, and the user the run acts as.
//
// The other nodes wait for the lock kNodeWaitSeconds: a run that holds it
// ends what it waits for, all its waits together, a second before that, so
// that a node that began to wait as it took the lock gets it.
//
// The node lock is a write lock on the whole lock file, held by the open
// file description (F_OFD_SETLK): closing another descriptor of the file
// does not let it go, and the system lets it go however the process ends.
// Whoever may open the lock file can hold the nodes off, with a lock of
// their own (a read lock needs no more than read access): it has the plain
// bulletin's group (or, before there is one, its directory's) where the
// user may give it, and bits for its user and group only, the group's read
// only together with its write. A run that owns the lock file gives it
// those: bits only added are set on it; bits taken away are taken by a
// fresh lock file put in its place by rename, already locked, so that a
// reader who opened the old one meanwhile holds a file no run locks. A
// lock file that only readers' locks keep from the run is replaced so too.
// Only the run that holds the fresh file's name puts a file at the lock
// file's name, and only while it holds a lock on the old one: at the rename
// the old one is still there and no run holds it. Every run checks after
// locking that the file it locked is still the one at the name. A lock file
// in a directory anyone may write is used only when it is the running
// user's or root's. It is never removed.
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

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

int TryNodeLock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  return errno == EACCES ? EWOULDBLOCK : errno;
}

// Takes a read lock on the whole file beside the readers who keep the node
// lock from this run: false where a run holds it (no run keeps a read lock
// but for putting a fresh lock file in place). While this run holds it, no
// run can take the node lock on the file.
bool ShareReadersLock(int fd) {
  struct flock whole {};
  whole.l_type = F_RDLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

void LeaveReadersLock(int fd) {
  struct flock whole {};
  whole.l_type = F_UNLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) != 0) RaiseHostError(kLock, errno);
}

// The group and other bits a lock file may have: none for others, and the
// group's read only together with its write.
mode_t BoardOnly(mode_t bits) {
  bits &= S_IRGRP | S_IWGRP;
  return (bits & S_IWGRP) != 0 ? bits : 0;
}

// Whether this user may give a file the group: root, or a member of it.
bool MayGiveGroup(gid_t group) {
  if (EffectiveUser() == 0 || group == getegid()) return true;
  gid_t groups[256];
  const int count = getgroups(256, groups);
  for (int i = 0; i < count; ++i) {
    if (groups[i] == group) return true;
  }
  return false;
}

// The group (none: -1, the file's own) and bits the lock file is to have.
struct LockModel {
  gid_t group = static_cast<gid_t>(-1);
  mode_t bits = kOwnerReadWrite;
};

// The board's group and bits: those of the plain bulletin, where it is a
// regular file of its own (not a link, which may lead to anyone's file),
// else those of the directory the lock file is in; bits for a group only
// where this user may give it.
// Looks at the model (not through a link), spelt as on disk where it is
// not there as written.
bool LookAtModel(const std::string& model_path, struct stat& model) {
  if (lstat(model_path.c_str(), &model) == 0) return true;
  if (!IsMissingName(errno)) return false;
  try {
    const std::string spelt = SpeltOnDisk(model_path);
    return spelt != model_path && lstat(spelt.c_str(), &model) == 0;
  } catch (const NumberedError&) {
    return false;  // the lock file's open tells what is missing
  }
}

LockModel ModelFor(const std::string& lock_path, const std::string& model_path) {
  struct stat model {};
  const bool bulletin = LookAtModel(model_path, model) && S_ISREG(model.st_mode) && !HasOtherNames(model);
  if (!bulletin && stat(ParentOf(lock_path).c_str(), &model) != 0) return {};
  if (BoardOnly(model.st_mode) == 0 || !MayGiveGroup(model.st_gid)) return {};
  return {model.st_gid, kOwnerReadWrite | BoardOnly(model.st_mode)};
}

struct LockFile {
  int fd = -1;
  struct stat info {};
};

// Whether the lock file is this user's to put right: its own, with no other
// name besides (which may be anyone's file).
bool IsOwn(const LockFile& lock) { return lock.info.st_uid == EffectiveUser() && !HasOtherNames(lock.info); }

bool HasModel(const LockFile& lock, const LockModel& model) {
  return (lock.info.st_mode & 07777) == model.bits && (model.group == static_cast<gid_t>(-1) || lock.info.st_gid == model.group);
}

// Whether putting the lock file right only adds bits for its own group:
// nobody who may open it now loses that.
bool OnlyWidens(const LockFile& lock, const LockModel& model) {
  return (model.group == static_cast<gid_t>(-1) || lock.info.st_gid == model.group) &&
         ((lock.info.st_mode & 07777) & ~model.bits) == 0;
}

[[noreturn]] void CloseAndRaise(int fd, int error) {
  close(fd);
  RaiseHostError(kOpenLock, error);
}

// Makes the lock file exclusively, for its user alone, and then gives it the
// model's group and bits; -1 with errno set when the system refuses
// (EEXIST: another run made it first).
int MakeLockFile(const std::string& path, const LockModel& model) {
  int fd = OpenWithBits(AT_FDCWD, path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kOwnerReadWrite);
  if (fd >= 0 && !GiveGroupAndBits(fd, model.group, model.bits)) CloseAndRaise(fd, errno);
  return fd;
}

// Opens the lock file, making it when it is missing; a run's own is given
// the board's bits where that only widens them (narrowing is done by a
// fresh file, PutInFreshLockFile). A lock file that is neither this user's
// nor root's in a directory anyone may write may have been put there by
// anyone, to hold every node off: it is refused.
LockFile OpenLockFile(std::string& path, const LockModel& model) {
  int fd = OpenFlags(path, O_RDWR | O_NOFOLLOW);
  bool made = false;
  if (fd < 0 && IsMissingName(errno)) {
    // Made only where no name is there in any letter case: the path is
    // then the one on disk.
    const std::string spelt = SpeltOnDisk(path);
    if (spelt != path) {
      path = spelt;
      return OpenLockFile(path, model);
    }
    errno = ENOENT;
  }
  if (fd < 0 && errno == ENOENT) {
    fd = MakeLockFile(path, model);
    made = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = OpenFlags(path, O_RDWR | O_NOFOLLOW);
  }
  if (fd < 0) RaiseHostError(kOpenLock, errno);
  LockFile lock{fd, RequireRegularFile(fd, kOpenLock)};
  if (made) return lock;
  if (MayBePlantedLockFile(lock.info, path)) CloseAndRaise(fd, EACCES);
  if (IsOwn(lock) && !HasModel(lock, model) && OnlyWidens(lock, model)) {
    if (!GiveGroupAndBits(fd, model.group, model.bits)) CloseAndRaise(fd, errno);
    if (fstat(fd, &lock.info) != 0) CloseAndRaise(fd, errno);
  }
  return lock;
}

// Whether the name stands for the file: another run may have put a fresh
// one in its place meanwhile.
bool IsAtName(const struct stat& file, const std::string& path) {
  struct stat named {};
  return lstat(path.c_str(), &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// Takes the name a fresh lock file is made under: a run holds it while it
// holds the lock on the file there, and only its holder removes or renames
// that file. One that nobody locks was left by a run that was killed: it is
// removed once taken. The fresh file, made for its user alone and locked;
// -1 where another run holds the name or the system refuses.
int TakeFreshName(const std::string& fresh) {
  for (int tries = 0; tries < 2; ++tries) {
    int fd = OpenWithBits(AT_FDCWD, fresh, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kOwnerReadWrite);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST) fd = OpenFlags(fresh, O_RDWR | O_NOFOLLOW);
    if (fd < 0) return -1;
    // Another run may have opened this one and locked it first, or put it
    // in place, or removed it.
    struct stat taken {};
    if (TryNodeLock(fd) != 0 || fstat(fd, &taken) != 0 || !IsAtName(taken, fresh)) {
      close(fd);
      return -1;
    }
    if (made) return fd;
    unlink(fresh.c_str());
    close(fd);
  }
  return -1;
}

// Puts a fresh lock file with the model's group and bits, already locked by
// this run, in the old one's place by rename, while this run holds a lock on
// the old one: a reader who opened it keeps a file no run locks any more.
// False, with nothing changed, where it cannot be done: the directory may
// not be written, the file system keeps no such bits, another run is
// putting a fresh one in place just now, or has done so.
bool PutInFreshLockFile(LockFile& lock, const std::string& path, const LockModel& model) {
  const std::string fresh = JoinHost(ParentOf(path), StandInLeaf(LeafOf(path)));
  const int fd = TakeFreshName(fresh);
  if (fd < 0) return false;
  LockFile made{fd, {}};
  const bool kept = GiveGroupAndBits(fd, model.group, model.bits) && fstat(fd, &made.info) == 0;
  if (!kept) {
    const int error = errno;
    unlink(fresh.c_str());
    CloseAndRaise(fd, error);
  }
  // Holding the fresh name, this run is the only one to put a file at the
  // lock file's name: the old one is there at the rename if it is now.
  if (!HasModel(made, model) || !IsAtName(lock.info, path) || rename(fresh.c_str(), path.c_str()) != 0) {
    unlink(fresh.c_str());
    close(fd);
    return false;
  }
  close(lock.fd);
  lock = made;
  return true;
}

// Whether the run's own lock file lets in readers who may not write, and
// so is to be replaced by a fresh one.
bool MustNarrow(const LockFile& lock, const LockModel& model) {
  return IsOwn(lock) && !HasModel(lock, model) && !OnlyWidens(lock, model);
}

}  // namespace

// The system hands it to every program at its start (AT_EUID), and the
// program never changes it.
uid_t EffectiveUser() { return static_cast<uid_t>(getauxval(AT_EUID)); }

bool MayBePlantedLockFile(const struct stat& lock, const std::string& lock_path) {
  struct stat directory {};
  return lock.st_uid != EffectiveUser() && lock.st_uid != 0 && stat(ParentOf(lock_path).c_str(), &directory) == 0 &&
         (directory.st_mode & S_IWOTH) != 0;
}

timespec WaitEnd(int milliseconds) {
  timespec end = MonotonicNow();
  end.tv_sec += milliseconds / 1000;
  end.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
  if (end.tv_nsec >= 1'000'000'000) {
    end.tv_sec += 1;
    end.tv_nsec -= 1'000'000'000;
  }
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

timespec NodeLockWaitsEnd() { return waits_end; }

void PosixHost::HoldLock(const std::string& given_lock_path, const std::string& model_path, int timeout_seconds) {
  ReleaseLock();
  std::string lock_path = given_lock_path;
  const LockModel model = ModelFor(lock_path, model_path);
  LockFile lock = OpenLockFile(lock_path, model);
  int error = 0;
  try {
    const bool settled = Retry(timeout_seconds * 1000, [&] {
      error = TryNodeLock(lock.fd);
      if (error == 0 && MustNarrow(lock, model) && !PutInFreshLockFile(lock, lock_path, model)) {
        // Where no fresh one can be put in place (a directory this user may
        // not write, a file system that keeps no such bits), the bits are
        // taken on the file itself, as far as it keeps them.
        if (!GiveGroupAndBits(lock.fd, model.group, model.bits)) RaiseHostError(kOpenLock, errno);
      }
      if (error == EWOULDBLOCK && IsOwn(lock) && ShareReadersLock(lock.fd)) {
        // Only readers keep the lock file: a fresh one is put in its place.
        if (PutInFreshLockFile(lock, lock_path, model)) {
          error = 0;
        } else {
          LeaveReadersLock(lock.fd);
        }
      }
      if ((error == 0 || error == EWOULDBLOCK) && !IsAtName(lock.info, lock_path)) {
        // Another run has put a fresh lock file in place: that one is locked.
        close(lock.fd);
        lock.fd = -1;
        lock = OpenLockFile(lock_path, model);
        error = EWOULDBLOCK;
      }
      return error != EWOULDBLOCK && error != EINTR;
    });
    if (!settled) RaiseError(kPermissionDenied, EWOULDBLOCK, std::string(kHeldPastTheWait));
    if (error != 0) RaiseHostError(kLock, error);
  } catch (const NumberedError&) {
    if (lock.fd >= 0) close(lock.fd);
    throw;
  }
  const int fd = lock.fd;
  lock_ = fd;
  // Another node may have begun to wait for the lock just now: everything
  // this run waits for from here on ends before that node gives up.
  waits_end = MonotonicNow();
  waits_end.tv_sec += timeout_seconds > kEndingSeconds ? timeout_seconds - kEndingSeconds : 0;
  holding = true;
}

void PosixHost::ReleaseLock() {
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
  holding = false;
}

}  // namespace vortella::posix
