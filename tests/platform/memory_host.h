// MemoryHost: a Host held entirely in memory, for unit tests.
//
// Files live in a map from full path to bytes. A full path is the DOS path
// with '/' turned into '\', completed with the drive "C:" and the current
// directory (C:\ unless SetCurrentDirectory says otherwise), its letters
// kept as written, as the real hosts keep them: "bbs\x.txt" becomes
// "C:\bbs\x.txt". "." and ".." are not interpreted. A name is found in any
// ASCII letter case, as the real hosts find it ("C:\BBS\X.TXT" is the same
// file), and a file or directory keeps the letters it was first made with,
// a replaced file too.
// Every drive root exists; any other directory exists only once declared
// with AddDirectory or by SetFile of a file in it. ResolvePath raises 76
// when the directory of a path does not exist, and 64 (as an open does) for
// a name no file system holds (a NUL in it, more than 255 characters). A
// path ending in a backslash names the directory itself: "C:\BBS\" resolves
// to "C:\BBS" (76 when it is not declared), as the store's lock needs.
//
// Opens follow the real host:
//   kInput    an existing file (53 when missing, 75 for a directory);
//   kReplace  new bytes are kept apart; the target keeps its old bytes until
//             CloseFile puts the new ones in its place; DiscardFile drops them
//             (75 when the target is read-only);
//   kAppend   read and write, created empty when missing (75 when read-only);
//   kRecord   read and write, created empty when missing; a read-only file is
//             opened read-only and writes to it raise 75.
// No file is made in a directory marked read-only (75): neither a
// replacement's new file nor a missing one that kAppend or kRecord makes.
// Every open starts at offset 0. Writes past the end zero-fill the gap.
// QueryPath tells files and declared directories (every drive root is one);
// each may be written unless marked read-only; a path whose directory does
// not exist raises 76. There are no links. The forecasts of opens follow
// the same rules.
//
// Fault injection. Every file operation made through the Host interface is
// counted and logged, in this order of kinds: OpenFile, ReadFile, WriteFile,
// FileSize, SeekFile, CloseFile, CommitWrites, HoldLock (not
// ResolvePath, DiscardFile or the console and display calls). Operations are
// numbered from 0; OperationCount() is the number of the next one.
// FailOperation(index, number) makes operation `index` raise
// NumberedError{number} instead of doing its work: a failing open opens
// nothing, a failing read or write transfers nothing, a failing close still
// releases the file (a kReplace target then keeps its old bytes), as the Host
// contract says. The failing operation is still logged (HostOperation::failed).
// A fault-injection run is typically: run once, take N = OperationCount(),
// then for each i < N run again on a fresh host with FailOperation(i, e).
//
// Standard output is captured in Output(). Each write to it (WriteOutput,
// and ClearDisplay and MoveCursor with the display on) is numbered from 0;
// OutputStarts() gives the offset in Output() at which each began.
// FailOutput(index) makes write `index` raise 57 and write nothing, and
// lets the later ones through, so that a test sees whether anything is
// written after a failed console. With the display on
// (SetDisplay(true, size)) ClearDisplay writes ESC[2J ESC[H and MoveCursor
// ESC[r;cH to the output, as the real host does on a terminal, and the cursor
// follows what is written: CR goes to column 1, LF one row down (staying on
// the last row), every byte from 0x20 up one column right, with the wrap the
// terminal holds back at the last column taken before the next such byte.
// With the display off (the default) ClearDisplay and MoveCursor write
// nothing.
//
// A benchmark that runs one step a million times calls KeepNoRecords:
// operations are then neither logged nor failed and standard output is
// dropped, so that the host holds no more than its files.
//
// Exit throws ProcessExit{code}, which is not a NumberedError, so a test can
// run code that ends the process and catch the end.
//
// A handle the host never gave out, or one already closed, is a fault of the
// code under test: it throws std::logic_error, which no error trap catches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace vortella {

// Full paths in the order of their names without regard to ASCII case: the
// host's maps find a name however its letters are written.
struct DosNameOrder {
  bool operator()(const std::string& a, const std::string& b) const;
};
using FileMap = std::map<std::string, std::string, DosNameOrder>;
using PathSet = std::set<std::string, DosNameOrder>;

// Thrown by MemoryHost::Exit.
struct ProcessExit {
  int code;
};

enum class HostOperationKind { kOpen, kRead, kWrite, kSize, kSeek, kClose, kCommit, kLock };

// One counted host operation, as logged by MemoryHost.
struct HostOperation {
  HostOperationKind kind;
  std::string path;      // the file's full path (the lock file for kLock; empty for kCommit)
  std::size_t size = 0;  // bytes asked for (kRead) or given (kWrite); the offset for kSeek
  bool failed = false;   // raised by FailOperation
};

class MemoryHost final : public Host {
 public:
  // ---- Set-up and inspection by tests -------------------------------------

  void AddDirectory(std::string_view dos_path);
  void SetCurrentDirectory(std::string_view dos_path);  // a declared directory, e.g. "C:\BBS"
  // Puts a file in place (declaring its directory); SetFile replaces any
  // earlier bytes.
  void SetFile(std::string_view dos_path, std::string_view bytes);
  void MarkReadOnly(std::string_view dos_path);
  // The file is held by another program: a replacement cannot take its
  // place (CloseReplacement then holds the new bytes at the name given).
  void HoldFile(std::string_view dos_path);
  // The file belongs to an account of its own, neither the running one nor
  // any other file's owner.
  void MarkForeign(std::string_view dos_path);
  bool HasFile(std::string_view dos_path) const;
  // The bytes of a file; empty when it does not exist (use HasFile to tell).
  std::string FileBytes(std::string_view dos_path) const;
  // The full path the host would give (without the directory check).
  std::string FullPath(std::string_view dos_path) const;
  // Every file by full path, and every declared directory.
  const FileMap& Files() const { return files_; }
  const PathSet& Directories() const { return directories_; }
  // Files opened and not yet closed or discarded.
  std::size_t OpenFileCount() const { return open_.size(); }

  void KeepNoRecords() { keeping_records_ = false; }
  void FailOperation(std::size_t index, int error_number);
  std::size_t OperationCount() const { return log_.size(); }
  const std::vector<HostOperation>& Operations() const { return log_; }

  const std::string& Output() const { return output_; }
  const std::vector<std::size_t>& OutputStarts() const { return output_starts_; }
  void FailOutput(std::size_t index) { failing_output_ = index; }
  void SetDisplay(bool on, ScreenSize size = {25, 80});
  void SetInputIsTerminal(bool on) { input_is_terminal_ = on; }
  void SetNow(const LocalTime& now) { now_ = now; }
  int KeyWaits() const { return key_waits_; }

  // ---- Host ----------------------------------------------------------------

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
  void ReleaseLock() override {}
  PathState QueryPath(const std::string& full_path, FinalLink link) override;
  Forecast ForecastOpen(const std::string& full_path, FileAccess access, FinalLink link) override;
  Forecast ForecastLock(const std::string& lock_path) override;
  bool GroupStopsAtLock(const std::string& lock_path, const std::string& full_path) override;
  std::string CurrentDosDirectory() override { return current_directory_.size() == 2 ? "C:\\" : current_directory_; }

  void WriteOutput(std::string_view bytes) override;
  bool OutputIsDisplay() override { return display_; }
  bool InputIsTerminal() override { return input_is_terminal_; }
  ScreenSize DisplaySize() override { return size_; }
  CursorPosition Cursor() override { return cursor_; }
  void ClearDisplay() override;
  void MoveCursor(int row, int column) override;
  void WaitForKey() override { ++key_waits_; }
  // Standard error is not kept: the end-to-end tests read the real one.
  void WriteErrorLine(std::string_view /*line*/) override {}
  std::string SystemErrorText(int system_error) override { return "system error " + std::to_string(system_error); }
  LocalTime Now() override { return now_; }
  [[noreturn]] void Exit(int code) override;

 private:
  struct OpenRecord {
    std::string path;
    FileAccess access = FileAccess::kInput;
    bool writable = false;
    std::uint64_t position = 0;
    std::string replacement;  // kReplace: the new bytes
  };

  // Logs the operation and raises when it is the one chosen to fail.
  void Count(HostOperationKind kind, const std::string& path, std::size_t size = 0);
  OpenRecord& Opened(HostFile file);
  std::string& BytesOf(OpenRecord& record);
  bool DirectoryExists(const std::string& full_path) const;
  // Whether the open makes a file (a replacement's new one, or a missing
  // file made) in a directory marked read-only.
  bool MakesFileInReadOnlyDirectory(const std::string& full_path, FileAccess access) const;
  // Numbers a write to standard output and raises when it is the one
  // chosen to fail.
  void CountOutput();

  FileMap files_;
  PathSet directories_;
  PathSet read_only_;
  PathSet held_;
  PathSet foreign_;
  std::string current_directory_ = "C:";
  std::map<HostFile, OpenRecord> open_;
  HostFile next_file_ = 1;

  bool keeping_records_ = true;
  std::vector<HostOperation> log_;
  std::map<std::size_t, int> failures_;

  std::string output_;
  std::vector<std::size_t> output_starts_;
  std::size_t failing_output_ = static_cast<std::size_t>(-1);
  bool display_ = false;
  bool input_is_terminal_ = false;
  ScreenSize size_{25, 80};
  CursorPosition cursor_{1, 1};
  LocalTime now_{1996, 3, 14, 22, 17, 5, 0};
  int key_waits_ = 0;
};

}  // namespace vortella
