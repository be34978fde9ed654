/*
 * Ends a run. EndWithMessage records and shows a refusal, then hands over to FinishRun, which
 * closes the channels, reports and exits with a status taken from the run's state. run.stop or
 * run.refusal must be set before FinishRun, since ExitCode and WriteStopLine read them.
 */
#include "record/endings.h"

#include "platform/numbered_error.h"
#include "record/error_log.h"
#include "record/screen.h"
#include "record/stop_line.h"

namespace vortella {

void WriteConsoleLine(Run& run, std::string_view text) {
  WriteLine(run.channels, kConsoleChannel, text);
}

void EndWithMessage(Run& run, std::initializer_list<std::string_view> lines) { EndWithMessage(run, {}, lines); }

void EndWithMessage(Run& run, RefusedFile file, std::initializer_list<std::string_view> lines) {
  // Copied into strings, because the Refusal outlives the caller's list of views.
  if (run.checking) throw Refusal{std::vector<std::string>(lines.begin(), lines.end())};
  std::string host_path;
  if (!file.path.empty()) {
    try {
      host_path = ResolvePathFrom(run.host, file.path, file.origin);
    } catch (const NumberedError&) {
      // A file the host cannot name is told as the run names it.
    }
  }
  run.refusal = RefusalDescription(run.host, file.path, host_path, file.line, lines);
  PlaceCursor(run, kErrorPosition);
  for (std::string_view line : lines) ScreenLine(run, line);
  FinishRun(run);
}

void CountSteps(int steps) {
  // volatile makes the compiler keep each store, so the loop is not optimised away.
  static volatile int counter = 0;
  for (int step = 1; step <= steps; ++step) counter = step;
  (void)counter;
}

int ExitCode(const Run& run) {
  // The order matters: a run stopped by 75 whose console also failed exits with 75, not 57.
  if (run.stop.number != 0) return run.stop.number;
  if (run.channels.console_failed) return kDeviceIoError;
  return run.refusal.empty() ? 0 : kRefusalStatus;
}

void FinishRun(Run& run) {
  // Comes first because LogFailedConsole reopens the file channel for the log.
  CloseAllChannels(run.channels);
  PlaceCursor(run, kFinishPosition);
  // What the console could not show, the log and the exit status tell.
  if (run.channels.console_failed) LogFailedConsole(run);
  WriteStopLine(run);
  CountSteps(1000);
  EndProcess(run.host, ExitCode(run));
}

}  // namespace vortella
