// FaultyHost: a Host that passes every call on to another host and makes a
// chosen file operation fail, for fault-injection runs of the whole program.
//
// Counted operations, numbered from 1 in the order they happen: OpenFile,
// ReadFile, WriteFile, FileSize, SeekFile, CloseFile and CommitWrites, plus
// whatever the inner host reports through CountSystemCall (the test build of
// the executable counts the fsync, link, rename and unlink calls that the
// POSIX host makes inside a close). ResolvePath, DiscardFile, HoldLock, ReleaseLock
// and the console, display and clock calls are passed on uncounted.
//
// A FaultPlan names the first operation to fail and what happens to it:
//   "N:E"   operation N raises NumberedError{E}; nothing else fails;
//   "N+:E"  operation N and every counted operation after it fail with E
//           (a disk that stays full, a device that stays broken);
//   "N:kill" the process kills itself with SIGKILL instead of operation N;
//   "N:stop" the process stops itself with SIGSTOP before operation N and
//           carries on with it once continued (to hold a run at one point
//           while another runs).
// A failing open opens nothing; a failing read reads nothing; a failing write
// of a full disk (61) writes the first half of its bytes and raises, any other
// failing write writes nothing; a failing close releases the file without
// keeping what was written (as the Host contract says of a close that
// raises); a failing system call returns -1 with the errno of the number
// (61 ENOSPC, 57 EIO, anything else EACCES).
//
// The clock can be frozen too (then Now() gives that moment and the inner
// host's clock is not asked), so that a fault-injection run needs no clock
// library preloaded.
//
// At Exit the host writes its report on standard error, one line:
//   "faulty-host operations=<count> failed=<kinds of the failed operations>
//    trace=<kinds of all counted operations>"
// (open, read, write, size, seek, close, commit, fsync, fsync-dir, link,
// rename, unlink; joined by commas; failed=none when nothing failed), so a test can run once without a fault,
// learn the count, and then fail every operation in turn.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace vortella {

struct FaultPlan {
  int first = 0;  // the first operation to fail; 0 for none
  int number = 0;
  bool sticky = false;
  bool kill = false;
  bool stop = false;
};

// Reads "N:E", "N+:E" or "N:kill"; an empty or unreadable text is no fault.
FaultPlan ParseFaultPlan(std::string_view text);
// Reads "YYYY-MM-DD HH:MM:SS"; nothing for any other text.
std::optional<LocalTime> ParseMoment(std::string_view text);

class FaultyHost final : public Host {
 public:
  FaultyHost(Host& inner, FaultPlan plan, std::optional<LocalTime> frozen_time = std::nullopt)
      : inner_(inner), plan_(plan), frozen_time_(frozen_time) {}

  // Counts one operation of the given kind; true when it is to fail (it then
  // has been recorded as failed). Kills the process for a "kill" plan.
  bool CountOperation(std::string_view kind);
  // For a failing system call: the errno that stands for the plan's number.
  int FailureErrno() const;

  std::string ResolvePath(std::string_view dos_path) override { return inner_.ResolvePath(dos_path); }
  HostFile OpenFile(const std::string& full_path, FileAccess access, FinalLink link) override;
  std::size_t ReadFile(HostFile file, char* buffer, std::size_t size) override;
  void WriteFile(HostFile file, const char* bytes, std::size_t size) override;
  std::uint64_t FileSize(HostFile file) override;
  void SeekFile(HostFile file, std::uint64_t offset) override;
  void CloseFile(HostFile file) override;
  void DiscardFile(HostFile file) override { inner_.DiscardFile(file); }
  // Counted and failed as CloseFile is.
  Placement CloseReplacement(HostFile file, const std::string& held_path, bool through_held) override;
  bool BelongsToUserOr(HostFile file, const std::string& model_path) override {
    return inner_.BelongsToUserOr(file, model_path);
  }
  void ShortenWaits(int milliseconds) override { inner_.ShortenWaits(milliseconds); }
  void CommitWrites() override;
  void HoldLock(const std::string& lock_path, const std::string& model_path, int timeout_seconds) override {
    inner_.HoldLock(lock_path, model_path, timeout_seconds);
  }
  void ReleaseLock() override { inner_.ReleaseLock(); }
  PathState QueryPath(const std::string& full_path, FinalLink link) override {
    return inner_.QueryPath(full_path, link);
  }
  Forecast ForecastOpen(const std::string& full_path, FileAccess access, FinalLink link) override {
    return inner_.ForecastOpen(full_path, access, link);
  }
  Forecast ForecastLock(const std::string& lock_path) override { return inner_.ForecastLock(lock_path); }
  bool GroupStopsAtLock(const std::string& lock_path, const std::string& full_path) override {
    return inner_.GroupStopsAtLock(lock_path, full_path);
  }
  std::vector<DriveSetting> DriveSettings() override { return inner_.DriveSettings(); }
  std::string CurrentDosDirectory() override { return inner_.CurrentDosDirectory(); }

  void WriteOutput(std::string_view bytes) override { inner_.WriteOutput(bytes); }
  bool OutputIsDisplay() override { return inner_.OutputIsDisplay(); }
  bool InputIsTerminal() override { return inner_.InputIsTerminal(); }
  ScreenSize DisplaySize() override { return inner_.DisplaySize(); }
  CursorPosition Cursor() override { return inner_.Cursor(); }
  void ClearDisplay() override { inner_.ClearDisplay(); }
  void MoveCursor(int row, int column) override { inner_.MoveCursor(row, column); }
  void WaitForKey() override { inner_.WaitForKey(); }
  void WriteErrorLine(std::string_view line) override { inner_.WriteErrorLine(line); }
  std::string SystemErrorText(int system_error) override { return inner_.SystemErrorText(system_error); }
  LocalTime Now() override { return frozen_time_ ? *frozen_time_ : inner_.Now(); }

  [[noreturn]] void Exit(int code) override;

 private:
  void FailIfPlanned(std::string_view kind);

  Host& inner_;
  FaultPlan plan_;
  std::optional<LocalTime> frozen_time_;
  int count_ = 0;
  std::string failed_;  // the kinds of the failed operations, joined by commas
  std::string trace_;   // the kinds of all counted operations, joined by commas
};

}  // namespace vortella
