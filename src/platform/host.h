// The host seam: everything VORTELLA needs from the operating system, behind
// one small interface, so the rest of the program never sees the host and a
// test can stand in for it (an in-memory host, or one that fails any chosen
// operation). One implementation per operating system, split by concern:
// host_posix.h and its *_posix.cpp files, host_win32.h and its *_win32.cpp.
//
// Failures are raised as NumberedError with the channel numbers (53 only for
// a name that does not exist on input, 76 missing directory, 75 refused,
// read-only, not a regular file or any other refusal, 70 sharing or lock
// conflict, 61 disk full, 67 no handle or directory entry, 64 bad name, 57
// device or network error); each implementation maps its own failures in one
// table.
//
// Every file is opened without waiting on what stands in its place (a pipe
// or a device would hold the run) and must be a regular file. A symbolic
// link in a file's place is refused unless the open says it may be
// followed: the program never reads or writes its own files through a name
// it did not make.
//
// The lowest floor: nothing here includes anything of the program above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vortella {

// The line end of the text for the host's own terminal (--help, --version,
// --check): CR LF on Windows, whose console the program sets to move down
// and no more on an LF, as a DOS screen does; LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kHostLineEnd = "\r\n";
#else
inline constexpr std::string_view kHostLineEnd = "\n";
#endif

// How long a run waits for another to let go of what it needs: the node
// lock (the store passes it to HoldLock), an appending file's turn, a file
// another program holds. A run that holds the lock ends its own waits
// within the same bound, so that a node waiting for the lock gets it.
inline constexpr int kNodeWaitSeconds = 10;
// What a run does after its last wait (it logs the error and closes its
// files) takes far less than this: its waits end this much before the
// node wait does.
inline constexpr int kEndingSeconds = 1;

// A file the host has opened, by the host's own number.
using HostFile = int;

enum class FileAccess {
  kInput,    // an existing file, for reading
  kReplace,  // written beside the target; replaces it when closed, never before
  kAppend,   // read and write, created when missing, old bytes kept
  kRecord,   // read from its start, created empty when missing
};

// Whether a symbolic link in the file's place is followed or refused (75).
enum class FinalLink { kRefused, kFollowed };

struct LocalTime {
  int year, month, day;                     // 1980..2099 for the clock, 1..12, 1..31
  int hour, minute, second, hundredths;     // 0..23, 0..59, 0..59, 0..99
};

// What stands at a full path: nothing, a regular file, a directory, or
// something else (a link where links are refused, a device, a pipe, a
// socket).
enum class PathKind { kMissing, kFile, kDirectory, kOther };

struct PathState {
  PathKind kind = PathKind::kMissing;
  // A file: it may be written (and so replaced). A directory: a file may be
  // created in it.
  bool writable = false;
  // A file: it has another name besides (a hard link), where the host tells.
  bool other_names = false;
  // A file: when it was last written (local time), where the host tells.
  bool dated = false;
  LocalTime modified{};
  // Where the host keeps owners and groups: whether anyone at all may write
  // it, and its group with what the group may do.
  bool everyone_may_write = false;
  bool grouped = false;
  unsigned group = 0;
  bool group_may_read = false;
  bool group_may_write = false;
};

// What an open would meet, foretold without making it (Host::ForecastOpen).
struct Forecast {
  // The number the open would raise; 0 where it would succeed.
  int error = 0;
  // Where the host can say more than the number: why, in a few words; or,
  // where the open succeeds in a way the file's state does not tell, how.
  std::string reason;
  // Where the file would be opened: the path asked for, or the one the host
  // takes instead (an error log it appends elsewhere).
  std::string full_path;
  // A replacement refused only by its rename, once the new content is
  // complete: what CloseReplacement holds beside the target.
  bool at_rename = false;
};

// Where a replacement's new content went: in its target's place, or, the
// target not taking it, under the name kept for it beside the target.
enum class Placement { kReplaced, kHeld };

// A DOS drive that the host maps to a directory by a setting of its own.
struct DriveSetting {
  char letter;        // 'A' to 'Z'
  std::string name;   // the setting's name ("VORTELLA_DRIVE_C")
  bool given;         // whether it is set at all
  std::string value;  // as given
  std::string root;   // the directory that is the drive's root; empty: the drive is not mapped
};

struct ScreenSize {
  int rows, columns;
};

struct CursorPosition {
  int row, column;  // 1-based
};

class Host {
 public:
  virtual ~Host() = default;

  // Files. ResolvePath turns a DOS path (drive, backslashes, a leading
  // backslash for the root of the current drive) into the host's full path
  // for that file: the same spelling always gives the same text. Where a
  // directory on the way does not exist it raises 76, or the file's open or
  // QueryPath does (a host that asks the disk only then); 64 for a name the
  // host cannot hold.
  virtual std::string ResolvePath(std::string_view dos_path) = 0;
  // The same for a path in UTF-8, the form the program was given its
  // arguments in (main.cpp): named on the command line, or in a
  // configuration saved in UTF-8; ResolvePath reads those of a DOS file.
  virtual std::string ResolveCommandLinePath(std::string_view path) { return ResolvePath(path); }
  virtual HostFile OpenFile(const std::string& full_path, FileAccess access, FinalLink link) = 0;
  // Reads up to size bytes at the file position; 0 at the end of the file.
  // A read may give fewer bytes than asked for before the end.
  virtual std::size_t ReadFile(HostFile file, char* buffer, std::size_t size) = 0;
  // Writes all bytes at the file position, or raises (61 when the disk is full).
  virtual void WriteFile(HostFile file, const char* bytes, std::size_t size) = 0;
  virtual std::uint64_t FileSize(HostFile file) = 0;
  virtual void SeekFile(HostFile file, std::uint64_t offset) = 0;
  // Closes the file. A written file is made durable first; a kReplace file
  // then takes the place of its target. A close that raises has still
  // released the file.
  virtual void CloseFile(HostFile file) = 0;
  // Closes the file without keeping what was written to a kReplace file:
  // its target stays as it was. Never raises.
  virtual void DiscardFile(HostFile file) = 0;
  // Closes a kReplace file as CloseFile does, with held_path (beside the
  // target) for its new content when the target cannot take it once that
  // content is complete and durable: held by another program past the wait
  // (Windows), or refusing the rename (POSIX). through_held: the content
  // goes to held_path first and from there in the target's place, so that
  // a list already held there is never older than what stands at either
  // name. A failure in getting it to held_path raises as CloseFile would.
  virtual Placement CloseReplacement(HostFile file, const std::string& held_path, bool through_held) = 0;
  // Whether the open file belongs to the account the program runs as, or to
  // the owner of the file at model_path (when one is there).
  virtual bool BelongsToUserOr(HostFile file, const std::string& model_path) = 0;
  // Every wait for a file from here until the lock is let go ends within
  // this many milliseconds (sooner where the lock's own bound comes first).
  virtual void ShortenWaits(int /*milliseconds*/) {}
  // Makes the replacements of the closed files durable (their directories).
  virtual void CommitWrites() = 0;
  // Holds the lock file (created when missing, for the board's users only:
  // with model_path's group and permission bits for its user and group on
  // POSIX, for those who may add files to its directory on Windows) until
  // ReleaseLock or the end of the process, however it ends; waits at most
  // timeout_seconds for another process to let it go (then 70). A lock that
  // cannot be had is an error, never a run without it.
  virtual void HoldLock(const std::string& lock_path, const std::string& model_path, int timeout_seconds) = 0;
  virtual void ReleaseLock() = 0;
  // What stands at a full path (a link followed or, where refused, reported
  // as kOther), asked without opening anything for writing or creating
  // anything. A directory on the way that does not exist raises 76, as
  // the opens do: nothing could be made there (a host may have raised it
  // in ResolvePath already); other failures raise as an open would.
  virtual PathState QueryPath(const std::string& full_path, FinalLink link) = 0;
  // The open a run would make of the file with this access, or HoldLock's
  // open of the lock file (ForecastLock), foretold by the rules those opens
  // follow, without opening anything for writing and without creating,
  // replacing or locking anything. What only the moment of the open shows
  // (another holder, a lease, a full disk) is not foretold.
  virtual Forecast ForecastOpen(const std::string& full_path, FileAccess access, FinalLink link) = 0;
  virtual Forecast ForecastLock(const std::string& lock_path) = 0;
  // Whether the board's group may write the file beside the lock file but
  // cannot open the lock file: a node run as another user of the group
  // would stop at the lock. Where the host keeps no groups, never.
  virtual bool GroupStopsAtLock(const std::string& lock_path, const std::string& full_path) = 0;
  // The drives the host maps by settings of its own, in letter order: on
  // POSIX each VORTELLA_DRIVE_<L> given, and C: where none is given for it;
  // none where the system has drives of its own.
  virtual std::vector<DriveSetting> DriveSettings() { return {}; }
  // The current drive and directory as a DOS path ("C:\BBS").
  virtual std::string CurrentDosDirectory() = 0;
  // A full path as a person reads and writes it (without the form only the
  // system's calls need).
  virtual std::string ShownPath(const std::string& full_path) { return full_path; }

  // Standard output, which is the console and, unless redirected, the display.
  virtual void WriteOutput(std::string_view bytes) = 0;  // 57 when it fails
  virtual bool OutputIsDisplay() = 0;
  virtual bool InputIsTerminal() = 0;
  // The display: its size, and the cursor as moved by everything written to
  // standard output. Only meaningful while OutputIsDisplay().
  virtual ScreenSize DisplaySize() = 0;
  virtual CursorPosition Cursor() = 0;
  virtual void ClearDisplay() = 0;
  virtual void MoveCursor(int row, int column) = 0;
  // Empties the keyboard's type-ahead, then waits for one key, unechoed.
  virtual void WaitForKey() = 0;
  // The line and the host's line end on standard error, unless standard
  // error is the terminal the display is on: its screen shows the error
  // already, and the line would spoil its rows. Never raises; a line that
  // cannot be written is lost.
  virtual void WriteErrorLine(std::string_view line) = 0;
  // The system's own text for one of its errors (NumberedError's
  // system_error), in UTF-8 without a line end.
  virtual std::string SystemErrorText(int system_error) = 0;

  // The local date and time of day, to the hundredth of a second.
  virtual LocalTime Now() = 0;

  // Ends the process with the exit code; nothing more is written.
  [[noreturn]] virtual void Exit(int code) = 0;
};

// Host::Exit, for callers that must not go on even if it returned.
[[noreturn]] inline void EndProcess(Host& host, int code) {
  host.Exit(code);
  __builtin_trap();
}

}  // namespace vortella

namespace vortella {

// The host the program runs on (console_posix.cpp or console_win32.cpp).
Host& SystemHost();

}  // namespace vortella
