// The error trap: the report of a numbered error on the screen and in
// \TOLVERR.LOG, and the fatal report for an error inside the trap. A part
// of the run like the others, it includes only the run's record and the
// floors below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/numbered_error.h"

namespace vortella {

struct Run;

// Whether the error is the first run's: the stored list's own open found
// no list.
bool IsFirstRun(const Run& run, int error_number);
// What the trap shows from row 8 for the error at this RunStage, a line
// each.
std::vector<std::string> ErrorScreenLines(int error_number, int run_stage);
// What the trap shows instead, the fatal report's line, when the error log
// cannot be opened for the error: log_error is the open's own error.
std::string UnloggedErrorScreenLine(int error_number, int run_stage, int log_error);

// Handles a numbered error: closes channels 1 and 2, then reports the
// error and finishes the run. Returns only on a first run, for the run to
// start its list and go on with the bulletins.
void ErrorTrap(Run& run, const NumberedError& error);

}  // namespace vortella
