// The error trap: the first run's hand-over, the report on the screen and
// in \TOLVERR.LOG, and the fatal report for an error inside the trap.
#pragma once

namespace vortella {

struct Run;

// Handles a numbered error. Returns only on a first run, with the new
// one-entry list in place and the run to go on with the bulletins.
void ErrorTrap(Run& run, int error_number);
// Appends error 57's ErrorLine and SupportLine to the log, for a console
// that failed, once every other channel is closed.
void LogFailedConsole(Run& run);

}  // namespace vortella
