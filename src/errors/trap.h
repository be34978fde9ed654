// The error trap: the first run's hand-over, the report on the screen and
// in \TOLVERR.LOG, and the fatal report for an error inside the trap.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vortella {

struct Run;

// The error log, in the root of the current drive.
inline constexpr std::string_view kErrorLogPath = "\\TOLVERR.LOG";

// Whether the error is the first run's: the stored list's own open found
// no list.
bool IsFirstRun(const Run& run, int error_number);
// What the trap shows from row 8 for the error at this RunStage, a line
// each.
std::vector<std::string> ErrorScreenLines(int error_number, int run_stage);
// The error's message, as the fatal report names it ("Path not found").
std::string_view ErrorTextFor(int error_number);

// Handles a numbered error. Returns only on a first run, with the new
// one-entry list in place and the run to go on with the bulletins.
void ErrorTrap(Run& run, int error_number);
// Appends error 57's ErrorLine and SupportLine to the log, for a console
// that failed, once every other channel is closed.
void LogFailedConsole(Run& run);

}  // namespace vortella
