// The host on Windows, one concern a file; the declarations below are
// grouped by the file that defines them (a template with what it is built
// on), in this order, as the POSIX host's are (host_posix.h):
//
//   errors_win32.cpp   the one table from system errors to the program's
//                      numbers, and the system's text for an error
//   paths_win32.cpp    DOS paths completed and checked by the system
//   lock_win32.cpp     the node lock, the end of the waits of a run that
//                      holds it, and the account the run acts as
//   files_win32.cpp    opening, reading, writing and closing files, and an
//                      appending file's turn
//   path_state_win32.cpp  what stands at a path and what the account may do
//                      with it, asked without opening its data
//   replace_win32.cpp  the crash-safe replacement of a file
//   forecast_win32.cpp what a run's open of a file would meet, foretold
//   console_win32.cpp  the host's start, standard streams, the console, the
//                      keyboard, the clock
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace vortella::win32 {

// errors_win32.cpp

// What the host was doing when it failed: the same system error means
// different numbers for different operations. Each is a bit, so that one
// row of the error table can serve several.
enum Operation : unsigned {
  kOpenInput = 1U << 0,
  kOpenOutput = 1U << 1,  // a replacement: its target, its stand-in, its move
  kOpenAppend = 1U << 2,
  kOpenRecord = 1U << 3,
  kOpenLock = 1U << 4,
  kPath = 1U << 5,  // a directory on the way to a file
  kRead = 1U << 6,
  kWrite = 1U << 7,
  kSync = 1U << 8,  // making written data durable
  kConsole = 1U << 9,
};

// The number the table gives the operation's failure with the system error.
int NumberFor(Operation operation, DWORD host_error);
// Raises that number, with the system error: the one given, or the one the
// system gave last (GetLastError).
[[noreturn]] void RaiseHostError(Operation operation, DWORD host_error);
[[noreturn]] void RaiseLastError(Operation operation);

// paths_win32.cpp

// Where the name in a full path starts: just after its last separator.
std::size_t NameStart(const std::wstring& full);
// Whether the directory part of the full path is the root of a drive or a
// share ("\\?\C:\", "\\?\UNC\SERVER\SHARE\").
bool InRoot(const std::wstring& path);
// The full path of a file of this name in the current directory.
std::wstring InCurrentDirectory(const std::wstring& name);
// A name no file system holds (64): a component longer than NTFS, FAT32
// and exFAT allow, or a whole path longer than the system takes.
bool IsTooLong(const std::wstring& full);
std::wstring WideFrom(std::string_view text, UINT code_page);
std::string Utf8From(const std::wstring& wide);

// lock_win32.cpp

// The account the program runs as, in a buffer that holds its TOKEN_USER
// (empty when it cannot be asked).
std::vector<unsigned char> RunningUser();
// Whether the account is the one the program runs as, or the owner the
// system gives the files it makes (an administrator's are the
// Administrators group's).
bool IsRunningUser(PSID account);
// Whether HoldLock, refused the lock file at the path, makes it again (a
// new one, renamed over it): where a regular file stands there that is not
// read-only. ForecastLock asks the same.
bool MadeAgainWhenRefused(const std::wstring& lock_path);
// How long a file that another program holds (opened without sharing what a
// run needs, or locked) is waited for: as long as a node waits for the
// lock.
constexpr ULONGLONG kBusyMilliseconds = ULONGLONG{kNodeWaitSeconds} * 1000;
// When a wait of milliseconds begun now must be over (on the tick count):
// then, or, while the run holds the node lock, the moment all of its waits
// end together (a second before a node that began to wait for the lock as
// the run took it gives up, so that a run that waits for several files
// costs no other node its call; sooner where ShortenWaits says so),
// whichever comes first.
ULONGLONG WaitEnd(ULONGLONG milliseconds);
// Calls attempt every 2 ms until it gives true or the moment (on the tick
// count) has come: false then.
template <typename Attempt>
bool RetryUntil(ULONGLONG deadline, Attempt attempt) {
  for (;;) {
    if (attempt()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(2);
  }
}
// Calls attempt every 2 ms until it gives true or the wait of
// milliseconds (WaitEnd) is over: false then.
template <typename Attempt>
bool Retry(ULONGLONG milliseconds, Attempt attempt) {
  return RetryUntil(WaitEnd(milliseconds), attempt);
}

// files_win32.cpp

constexpr DWORD kDefaultSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A refusal that lasts only while another program holds the file.
inline bool IsBusy(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }
HANDLE Create(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags);
// Opens the file itself where a link (a symbolic link, a junction) stands in
// its place, for RequireRegularFile to refuse; any other file as Create does.
HANDLE CreateRefusingLinks(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags);
// Calls open, which gives a handle or INVALID_HANDLE_VALUE with the system's
// error, again while another program holds the file, for the wait of
// kBusyMilliseconds (WaitEnd) at most.
template <typename Open>
HANDLE OpenWhenFree(Open open) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  Retry(kBusyMilliseconds, [&] {
    handle = open();
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return !IsBusy(error);
  });
  SetLastError(error);
  return handle;
}
// Whether the open file is a reparse point that names another file.
bool IsLink(HANDLE handle);
// Refuses (75, the handle closed) what is not a regular file on a disk: a
// directory, a device, a pipe, or a link where links are refused.
void RequireRegularFile(HANDLE handle, Operation operation, bool refuse_links);
// The refusal of a volume that keeps no access lists (FAT32, exFAT, some
// shares) or of a system that cannot set them.
inline bool KeepsNoAccessLists(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}
// Writes all the bytes: 0, or the system's error (a write that takes
// nothing is a full disk, or a pipe set not to wait that is full). A range
// of a file another program has locked is waited for, where asked.
DWORD WriteEvery(HANDLE handle, const char* bytes, std::size_t size, bool wait_for_locks);

// path_state_win32.cpp

// Whether the access list of the file grants this process the access. A
// file system that keeps no lists grants everything.
bool AccessGranted(const std::wstring& path, DWORD access);

// replace_win32.cpp

// The one name a new file stands under beside the file it is to replace.
std::wstring StandInLeaf(std::wstring_view leaf);

struct OpenedFile {
  HostFile id = 0;
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileAccess access = FileAccess::kInput;
  bool written = false;
  std::wstring target;    // kReplace: the file to replace
  std::wstring stand_in;  // kReplace: the file written instead, beside it
  bool marked = false;    // kReplace: the stand-in is marked for deletion
  bool target_busy = false;  // kReplace: another program held the target past the wait when it was opened
};

// Marks the open file for deletion (it goes with its last handle, however
// the process ends), or takes the mark away; false where the system refuses.
bool MarkForDeletion(HANDLE file, bool remove);
// Renames the open file to the full path, over what is there: through
// FileRenameInfoEx with these flags, or FileRenameInfo when flags is 0.
bool RenameOpenFile(HANDLE file, const std::wstring& path, DWORD flags);
// Gives up a replacement: closes its stand-in, which goes with it (marked
// for deletion now unless it is already).
void DropStandIn(const OpenedFile& opened);

class WindowsHost final : public Host {
 public:
  WindowsHost();

  std::string ResolvePath(std::string_view dos_path) override;
  // The command line's paths come in UTF-8 (main), the DOS files' in the OEM
  // code page.
  std::string ResolveCommandLinePath(std::string_view path) override;
  HostFile OpenFile(const std::string& full_path, FileAccess access, FinalLink link) override;
  std::size_t ReadFile(HostFile file, char* buffer, std::size_t size) override;
  void WriteFile(HostFile file, const char* bytes, std::size_t size) override;
  std::uint64_t FileSize(HostFile file) override;
  void SeekFile(HostFile file, std::uint64_t offset) override;
  void CloseFile(HostFile file) override;
  void DiscardFile(HostFile file) override;
  Placement CloseReplacement(HostFile file, const std::string& held_path, bool through_held) override;
  bool BelongsToUserOr(HostFile file, const std::string& model_path) override;
  void ShortenWaits(int milliseconds) override;
  // Every written file was flushed when it was closed, and every replacement
  // moved into place with the write-through move, which returns once the
  // move is on the disk: nothing is left to commit.
  void CommitWrites() override {}
  void HoldLock(const std::string& lock_path, const std::string& model_path, int timeout_seconds) override;
  void ReleaseLock() override;
  PathState QueryPath(const std::string& full_path, FinalLink link) override;
  Forecast ForecastOpen(const std::string& full_path, FileAccess access, FinalLink link) override;
  Forecast ForecastLock(const std::string& lock_path) override;
  bool GroupStopsAtLock(const std::string& lock_path, const std::string& full_path) override;
  std::string CurrentDosDirectory() override;
  std::string ShownPath(const std::string& full_path) override;

  void WriteOutput(std::string_view bytes) override;
  bool OutputIsDisplay() override { return output_is_display_; }
  // The keyboard of a console window that someone can see: a console
  // without a window, or with a hidden one, has nobody at its keys.
  bool InputIsTerminal() override { return input_is_terminal_; }
  ScreenSize DisplaySize() override;
  CursorPosition Cursor() override;
  void ClearDisplay() override;
  void MoveCursor(int row, int column) override;
  void WaitForKey() override;
  void WriteErrorLine(std::string_view line) override;
  std::string SystemErrorText(int system_error) override;
  LocalTime Now() override;
  [[noreturn]] void Exit(int code) override;

 private:
  // files_win32.cpp
  HostFile Remember(HANDLE handle, FileAccess access);
  OpenedFile* Find(HostFile file);
  HANDLE HandleOf(HostFile file);
  OpenedFile Forget(HostFile file);
  void WriteAll(HANDLE handle, const char* bytes, std::size_t size, Operation operation);
  // replace_win32.cpp
  HostFile OpenReplacement(const std::wstring& target);
  // Makes a replacement's new content durable, then puts it in the target's
  // place, or at held (when given) where another program holds the target
  // past the wait; through_held: at held first, and from there in the
  // target's place. A close that raises has still released the file, and
  // the stand-in is gone (what bears the held name stays).
  Placement Replace(OpenedFile& opened, const std::wstring& held, bool through_held);
  // console_win32.cpp
  void ClearWindow();
  template <typename Write>
  void InOutputMode(Write write);
  // QuickEdit off while the lock is held (HoldLock), and back (ReleaseLock).
  void QuickEditOff();
  void QuickEditBack();

  HANDLE lock_ = INVALID_HANDLE_VALUE;  // the lock file, while the node lock is held
  HostFile next_id_ = 1;
  std::vector<OpenedFile> open_files_;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  bool output_is_display_ = false;
  bool output_is_pipe_ = false;
  bool output_lost_ = false;  // a write was given up: the output is gone
  bool input_is_terminal_ = false;
  bool input_is_console_ = false;
  bool quick_edit_matters_ = false;  // input is the console, output a console window someone sees
  bool terminal_sequences_ = false;
  ScreenSize size_{0, 0};
  CursorPosition cursor_{1, 1};
};

}  // namespace vortella::win32
