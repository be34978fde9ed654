#include "record/endings.h"

#include "platform/numbered_error.h"
#include "record/error_log.h"
#include "record/screen.h"

namespace vortella {

void WriteConsoleLine(Run& run, std::string_view text) {
  WriteText(run.channels, kConsoleChannel, text);
  EndLine(run.channels, kConsoleChannel);
}

void EndWithMessage(Run& run, std::initializer_list<std::string_view> lines) {
  if (run.checking) throw Refusal{std::vector<std::string>(lines.begin(), lines.end())};
  run.refused = true;
  PlaceCursor(run, kErrorPosition);
  for (std::string_view line : lines) ScreenLine(run, line);
  FinishRun(run);
}

void CountSteps(int steps) {
  static volatile int counter = 0;
  for (int step = 1; step <= steps; ++step) counter = step;
  (void)counter;
}

int ExitCode(const Run& run) {
  if (run.stop_number != 0) return run.stop_number;
  if (run.channels.console_failed) return kDeviceIoError;
  return run.refused ? kRefusalStatus : 0;
}

void FinishRun(Run& run) {
  CloseAllChannels(run.channels);
  PlaceCursor(run, kFinishPosition);
  // What the console could not show, the log and the exit status tell.
  if (run.channels.console_failed) LogFailedConsole(run);
  CountSteps(1000);
  EndProcess(run.host, ExitCode(run));
}

}  // namespace vortella
