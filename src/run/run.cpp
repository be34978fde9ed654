#include "run/run.h"

#include <cstdlib>

#include "bulletin/store.h"
#include "caller/screening.h"
#include "caller/source.h"
#include "config/config.h"
#include "errors/trap.h"
#include "platform/numbered_error.h"
#include "record/endings.h"
#include "record/screen.h"
#include "run/check.h"
#include "run/command_line.h"
#include "run/help.h"
#include "run/output_steps.h"
#include "run/run_steps.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr std::string_view kBannerTitle = "VORTELLA.EXE  Last Callers Bulletin by Tolv Brasker  Made with C++";

void WriteBanner(Run& run) {
  WriteConsoleLine(run, kBannerTitle);
  std::string version = "VER 4.0  COMMENTS - FIDO ";
  version.append(kSupportNode).append(" OR BBS ").append(kSupportPhone);
  WriteConsoleLine(run, version);
}

// The steps in the output directory, in their order, and the end of the
// run. A first run takes up the steps after the store, which it found
// missing, passing over those that need a stored list.
[[noreturn]] void TakeOutputSteps(Run& run, bool first_run) {
  bool taking = !first_run;
  for (const OutputStepEntry& entry : kOutputSteps) {
    if (taking && !(first_run && entry.needs_stored_list)) entry.take(run);
    if (entry.step == OutputStep::kStore) taking = true;
  }
  FinishRun(run);
}

// From the configuration to the bulletins; never returns.
[[noreturn]] void RunSequence(Run& run) {
  ClearScreen(run);
  OpenChannel(run.channels, kConsoleChannel, ChannelMode::kOutput, "CONS:");
  WriteBanner(run);
  for (const RunStepEntry& entry : kRunSteps) entry.take(run);
  TakeOutputSteps(run, false);
}

}  // namespace

void TakeConfiguration(Run& run) {
  OpenConfiguration(run);
  ReadConfiguration(run);
  CloseChannel(run.channels, kFileChannel);
  WriteConsoleLine(run, " ");
  WriteConsoleLine(run, " ");
}

void ExecuteRun(Host& host, const std::vector<std::string>& arguments) {
  AnswerHelpOrVersion(host, arguments);
  AnswerCheck(host, arguments);
  Run run(host);
  run.command_line = CaptureCommandLine(TakeDropArguments(arguments, run.drop_paths));
  try {
    RunSequence(run);
  } catch (const NumberedError& error) {
    // The trap returns only on a first run, which starts its own list.
    ErrorTrap(run, error);
  }
  try {
    StartFirstList(run);
    TakeOutputSteps(run, true);
  } catch (const NumberedError& error) {
    ErrorTrap(run, error);
  }
  // Not reached: with its list started the run is no first run, and the
  // trap finishes it.
  std::abort();
}

}  // namespace vortella
