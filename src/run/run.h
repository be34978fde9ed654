// The run: one straight sequence from start-up to FinishRun.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/store.h"
#include "caller/source.h"
#include "platform/host.h"
#include "run/config.h"
#include "text/channels.h"

namespace vortella {

// The support contact, in the banner, both footers and the error log.
inline constexpr std::string_view kSupportNode = "1:234/567";
inline constexpr std::string_view kSupportPhone = "555-555-0142";

inline constexpr int kConsoleChannel = 5;

// Everything the run owns, from start-up until the process ends.
struct Run {
  explicit Run(Host& h) : host(h), channels(h) {}
  Host& host;
  Channels channels;
  std::string command_line;
  std::vector<std::string> drop_paths;  // of the /DROP= arguments, in their order
  int run_stage = 0;  // 0 until VORTELLA.CFG is open, 1, 2 once the store is open
  bool opening_list = false;  // while the stored list is being opened: a 53 is the first run
  int config_line = 0;  // the line of VORTELLA.CFG being read or last read, from 1
  bool checking = false;  // --check: a refusal is thrown as a Refusal instead of ending the run
  Settings settings;
  ModeProfile profile;
  std::string caller_name;
  CallerList list;
};

// A refusal met while the run is only checked: the lines a run would show.
struct Refusal {
  std::vector<std::string> lines;
};

// Takes every /DROP=<path> argument (the keyword in any letter case) out of
// the arguments: the paths go to drop_paths in their order, the rest is
// returned. Nothing else on the command line ever sees them.
std::vector<std::string> TakeDropArguments(const std::vector<std::string>& arguments,
                                           std::vector<std::string>& drop_paths);
// The DOS command tail of the arguments: a blank before each one, leading
// blanks dropped, cut at a CR or NUL, upper-cased.
std::string CaptureCommandLine(const std::vector<std::string>& arguments);
// One line on the console: the text, then CR LF.
void WriteConsoleLine(Run& run, std::string_view text);
// Ends the run with a refusal's message lines on the screen from row 8;
// throws them as a Refusal while the run is only checked.
[[noreturn]] void EndWithMessage(Run& run, std::initializer_list<std::string_view> lines);
// Counts from 1 to steps doing nothing else: the count itself is the pause.
void CountSteps(int steps);
// 0, or 1 once the console has failed.
int ExitCode(const Run& run);
// Closes every channel, leaves the cursor on row 10, logs a failed console
// and ends the process with ExitCode.
[[noreturn]] void FinishRun(Run& run);
// The whole run, or the answer to --help, --version or --check; ends the
// process.
[[noreturn]] void ExecuteRun(Host& host, const std::vector<std::string>& arguments);

}  // namespace vortella
