// The host on POSIX systems, one concern a file; the declarations below
// are grouped by the file that defines them (a template with what it is
// built on), in this order, as the Windows host's are (host_win32.h):
//
//   errors_posix.cpp   the one table from errno to the program's numbers,
//                      and the system's text for an errno
//   paths_posix.cpp    DOS drives and paths onto the host's directories
//   lock_posix.cpp     the node lock, the end of the waits of a run that
//                      holds it, and the user the run acts as
//   files_posix.cpp    opening, reading, writing and closing files, and an
//                      appending file's turn
//   path_state_posix.cpp  what stands at a path and what the user may do
//                      with it, asked without opening it
//   replace_posix.cpp  the crash-safe replacement of a file
//   forecast_posix.cpp what a run's open of a file would meet, foretold
//   console_posix.cpp  the host's start, standard streams, the display, the
//                      keyboard, the clock
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace vortella::posix {

// errors_posix.cpp

// What the host was doing when it failed: the same errno means different
// numbers for different operations. Each is a bit, so that one row of the
// error table can serve several.
enum Operation : unsigned {
  kOpenInput = 1U << 0,
  kOpenOutput = 1U << 1,  // a replacement: its target, its new file, its rename
  kOpenAppend = 1U << 2,
  kOpenRecord = 1U << 3,
  kOpenLock = 1U << 4,
  kPath = 1U << 5,        // a directory on the way to a file
  kRead = 1U << 6,
  kWrite = 1U << 7,
  kSync = 1U << 8,        // making written data durable
  kLock = 1U << 9,        // taking a lock
  kConsole = 1U << 10,
};

// The number the table gives the operation's failure with the errno.
int NumberFor(Operation operation, int host_error);
// Raises that number, with the errno.
[[noreturn]] void RaiseHostError(Operation operation, int host_error);

// paths_posix.cpp

std::string ParentOf(const std::string& path);
std::string LeafOf(const std::string& path);
std::string JoinHost(const std::string& directory, std::string_view name);
// A host path (ResolvePath's, as written) spelt as the names on disk are:
// each name after the drive's root found in its directory, the exact
// spelling first, else without regard to letter case (the directory is
// listed); a missing last name is kept as written. 76 where a directory on
// the way is missing, as an open would meet it. The opens ask it only where
// the name as written is missing (IsMissingName), so a run whose names are
// spelt as on disk never lists a directory.
std::string SpeltOnDisk(const std::string& path);
// The path where something stands at it as written, else SpeltOnDisk's.
std::string SpeltIfMissing(const std::string& path);
inline bool IsMissingName(int error) { return error == ENOENT || error == ENOTDIR; }

// lock_posix.cpp

// The user the run acts as, known without a system call.
uid_t EffectiveUser();
// Whether a lock file found at the path may have been put there by anyone
// to hold every node off: one that is neither this user's nor root's, in a
// directory anyone may write. A run refuses it.
bool MayBePlantedLockFile(const struct stat& lock, const std::string& lock_path);
// How long a file that another run holds (a lease, an appending turn) is
// waited for: as long as a node waits for the lock.
constexpr int kBusyMilliseconds = kNodeWaitSeconds * 1000;
// When a wait of milliseconds begun now must be over: then, or, while the
// run holds the node lock, the moment all of its waits end together,
// whichever comes first.
timespec WaitEnd(int milliseconds);
// Whether the moment has come (on the monotonic clock).
bool HasPassed(const timespec& moment);
// The milliseconds until the moment, 0 once it has come.
int MillisecondsUntil(const timespec& moment);
// Whether the run holds the node lock, and so waits no longer than the
// moment its waits end together.
bool HoldsNodeLock();
timespec NodeLockWaitsEnd();
// Calls attempt every 2 ms until it gives true or the wait of
// milliseconds (WaitEnd) is over: false then.
template <typename Attempt>
bool Retry(int milliseconds, Attempt attempt) {
  const timespec deadline = WaitEnd(milliseconds);
  for (;;) {
    if (attempt()) return true;
    if (HasPassed(deadline)) return false;
    timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

// files_posix.cpp

// How an appending file (the error log) is opened: read and append, never
// through a link (and made, exclusively, where it is missing).
inline constexpr int kAppendingFlags = O_RDWR | O_APPEND | O_NOFOLLOW;
// Opens the name (a path, or a name in the directory of that descriptor)
// with the descriptor flags every file gets, retrying when a signal
// interrupts and, for a while, when another holds a lease on the file (a
// file server's delegation to a client, which the system then asks back);
// -1 with errno set when the system refuses.
int OpenAt(int directory, const std::string& name, int flags, mode_t mode = 0666);
inline int OpenFlags(const std::string& path, int flags, mode_t mode = 0666) {
  return OpenAt(AT_FDCWD, path, flags, mode);
}
// Whether the file has another name besides (a hard link, which may be
// anyone's file): only a count above one says so, as some file systems
// count no names at all.
inline bool HasOtherNames(const struct stat& info) { return info.st_nlink > 1; }
// Whether the name leads to the file (target): the name itself is the file,
// or each link from it on, one leading to the next, belongs to this user or
// to the owner of the file (the kernel's rule for links in shared
// directories), so that no link another user has put on the way leads the
// run to a private file of its user's; no more links than the system
// follows. What stands at the name itself is given in named, where asked.
bool LeadsThroughTrustedLinks(const std::string& path, const struct stat& target, struct stat* named = nullptr);
// The file's status; 75 (and the descriptor closed) when it is not a
// regular file, so that no run reads a pipe, a device or a directory, or,
// for a file that must be the program's own, when it has another name
// besides (a hard link, which may be anyone's file).
struct stat RequireRegularFile(int fd, Operation operation, bool refuse_other_names = false);
// The permission bits a file made now gets: 0666 less the process's umask.
mode_t NewFileMode();
// The bits the program's own files (the lock file, the error log) start
// from: their user can always open them for writing, even where the file
// they are modelled on was read-only at the time. A new one is made with
// these alone and given its group (GiveGroupAndBits) before any bits for
// a group: it is never open, not even for a moment, to the group it is
// made with (the maker's own), which may not be the one it is to have.
inline constexpr mode_t kOwnerReadWrite = 0600;
// The bits of these the process's umask takes from a file made with them.
mode_t TakenByUmask(mode_t bits);
// Opens as OpenAt, a file made with exactly these permission bits (the
// umask held off while it is made), so that where they cannot be set later
// it has them all the same.
int OpenWithBits(int directory, const std::string& name, int flags, mode_t bits);
// Gives the file the group (none: -1) where its user may, a member of it,
// and the permission bits, but none for the group where that group could
// not be given: they would be another group's. Where the file system keeps
// no owners or modes (FAT, a share with fixed ones) the file keeps those it
// was made with: false with errno set only when the system fails otherwise.
bool GiveGroupAndBits(int fd, gid_t group, mode_t bits);
// A directory that files are made, renamed and removed in through its
// descriptor: its path is followed once, and a name in it may be as long as
// any name. Opened for reading where it may be read (it can then be listed
// and synced), else only to stand for it (O_PATH).
struct DirectoryHandle {
  int fd = -1;
  bool readable = false;
};
DirectoryHandle OpenDirectory(const std::string& path, Operation operation);

// path_state_posix.cpp

// Whether the running user may use the name (faccessat with the effective
// ids): 0, or -1 with errno set. Where the system refuses the question
// itself (faccessat2 unknown, ENOSYS, or refused by a container's filter,
// EPERM) the older call, which asks with the real ids, is asked instead:
// they are the effective ones, as set-id starts are refused; where that is
// refused too the answer is not known, and 0: what is done with the name
// decides.
int MayUse(int directory, const std::string& name, int mode, int flags);
// Whether the file, as a stat of it tells, is this user's with its owner's
// write bit: the system lets the owner write by those bits (an access list
// keeps the owner's entry in them), so nothing need be asked (MayUse).
bool OwnerMayWrite(const struct stat& info);

// replace_posix.cpp

// The one name a new file stands under beside the file it is to replace.
std::string StandInLeaf(std::string_view leaf);

struct OpenedFile {
  HostFile fd = -1;
  FileAccess access = FileAccess::kInput;
  bool written = false;
  std::string target;         // kReplace: the file to replace
  DirectoryHandle directory;  // kReplace: the target's directory
  bool unnamed = false;       // kReplace: an unnamed (O_TMPFILE) file, not yet given its stand-in's name
  bool directory_shared = false;  // kReplace: the directory's handle is a replaced directory's, kept open for it
  bool turn = false;          // kAppend: holds the file's turn, and so may write before its end
  bool moved = false;         // the file position has left the start, where an open puts it
  // kInput: the bytes not yet read of the size the file had when opened. A
  // file read that far is at its end without asking the system again, so a
  // file costs one read per block and no read that finds nothing.
  bool sized = false;
  std::uint64_t unread = 0;
};

// Gives up a replacement: closes its directory (unless a replaced
// directory's handle is shared) and removes its stand-in where the stand-in
// has its name.
void DropStandIn(const OpenedFile& opened);

// A directory in which a file was replaced, with the descriptor that makes
// the replacement durable: the directory itself, or, where the directory
// cannot be read, a file in it, whose whole file system is then synced.
struct ReplacedDirectory {
  std::string path;
  int fd = -1;
  bool whole_file_system = false;
};

// console_posix.cpp

// Whether a console write may go on: under the node lock it waits for room
// at most until the run's waits end (false then), and a piece (size) is cut
// to what a pipe takes at once. Any other write: true.
bool ConsoleTakesMore(int fd, Operation operation, std::size_t& size);

class PosixHost final : public Host {
 public:
  PosixHost();

  std::string ResolvePath(std::string_view dos_path) override;
  HostFile OpenFile(const std::string& full_path, FileAccess access, FinalLink link) override;
  std::size_t ReadFile(HostFile file, char* buffer, std::size_t size) override;
  void WriteFile(HostFile file, const char* bytes, std::size_t size) override;
  std::uint64_t FileSize(HostFile file) override;
  void SeekFile(HostFile file, std::uint64_t offset) override;
  void CloseFile(HostFile file) override;
  void DiscardFile(HostFile file) override;
  Placement CloseReplacement(HostFile file, const std::string& held_path, bool through_held) override;
  bool BelongsToUserOr(HostFile file, const std::string& model_path) override;
  void CommitWrites() override;
  void HoldLock(const std::string& lock_path, const std::string& model_path, int timeout_seconds) override;
  void ReleaseLock() override;
  PathState QueryPath(const std::string& full_path, FinalLink link) override;
  Forecast ForecastOpen(const std::string& full_path, FileAccess access, FinalLink link) override;
  Forecast ForecastLock(const std::string& lock_path) override;
  bool GroupStopsAtLock(const std::string& lock_path, const std::string& full_path) override;
  std::vector<DriveSetting> DriveSettings() override;
  std::string CurrentDosDirectory() override;
  // Spelt as on disk (SpeltIfMissing), as the run's opens find it; as
  // given where that cannot be told.
  std::string ShownPath(const std::string& full_path) override;

  void WriteOutput(std::string_view bytes) override;
  bool OutputIsDisplay() override { return output_is_display_; }
  bool InputIsTerminal() override;
  ScreenSize DisplaySize() override;
  CursorPosition Cursor() override { return cursor_; }
  void ClearDisplay() override;
  void MoveCursor(int row, int column) override;
  void WaitForKey() override;
  void WriteErrorLine(std::string_view line) override;
  std::string SystemErrorText(int system_error) override;
  LocalTime Now() override;
  [[noreturn]] void Exit(int code) override;

 private:
  // paths_posix.cpp
  void MapDrives();
  // files_posix.cpp
  HostFile OpenInput(const std::string& path, FinalLink link);
  HostFile Remember(int fd, FileAccess access);
  OpenedFile* Find(HostFile file);
  OpenedFile Forget(HostFile file);
  void WriteAll(int fd, const char* bytes, std::size_t size, Operation operation);
  // replace_posix.cpp
  HostFile OpenReplacement(const std::string& target);
  // Makes a replacement's new content durable, then puts it in the target's
  // place, or at held_leaf (when given) where the target refuses the
  // rename; through_held: at held_leaf first, and from there in the
  // target's place. A close that raises has still released the file, and
  // the stand-in is gone (what bears the held name stays).
  Placement Replace(OpenedFile& opened, const std::string& held_leaf, bool through_held);
  DirectoryHandle ReplacementDirectory(const std::string& path, bool& shared);
  void RememberReplacedDirectory(const std::string& path, const OpenedFile& opened, int file_fd);

  std::string drive_roots_[26];
  std::string drive_settings_[26];  // each VORTELLA_DRIVE_<L> given, as given
  int current_drive_ = 2;
  std::vector<std::string> current_directory_;
  int lock_ = -1;  // the lock file, while the node lock is held
  std::vector<OpenedFile> open_files_;
  std::vector<ReplacedDirectory> replaced_directories_;
  // The last file opened for input where no link led to it, as its open
  // found it: the store, read under the node lock, is the plain bulletin
  // the run then replaces (OpenReplacement).
  std::string last_input_path_;
  struct stat last_input_ {};
  bool output_is_display_ = false;
  int input_is_terminal_ = -1;  // not yet asked
  ScreenSize size_{0, 0};
  CursorPosition cursor_{1, 1};
};

}  // namespace vortella::posix
