// The run: one straight sequence from start-up to FinishRun, calling the
// parts of the run in order. This folder is the top floor: the sequence,
// main, --help and --check are the only code that includes the parts
// (config/, caller/, bulletin/, errors/); below them all lies the run's
// record (record/).
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace vortella {

// Takes every /DROP=<path> argument (the keyword in any letter case) out of
// the arguments: the paths go to drop_paths in their order, the rest is
// returned. Nothing else on the command line ever sees them.
std::vector<std::string> TakeDropArguments(const std::vector<std::string>& arguments,
                                           std::vector<std::string>& drop_paths);
// The DOS command tail of the arguments: a blank before each one, leading
// blanks dropped, cut at a CR or NUL, upper-cased.
std::string CaptureCommandLine(const std::vector<std::string>& arguments);
// The whole run, or the answer to --help, --version or --check; ends the
// process.
[[noreturn]] void ExecuteRun(Host& host, const std::vector<std::string>& arguments);

}  // namespace vortella
