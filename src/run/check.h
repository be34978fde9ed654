// --check: what a run with the same arguments would do here, told without
// doing any of it. The run's own steps read the configuration, the caller
// and the stored list over a channel table that only reads; the host is
// asked what stands where the run would write. Nothing is written, created,
// locked or logged, no key is awaited and the screen is left as it is: the
// report goes to standard output in plain lines ending in LF, for the
// host's terminal. Bytes that come from files or the command line are shown
// with every byte but printable ASCII as \xNN.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace vortella {

// When an argument is --check (or -check or /check, in any letter case),
// reports what a run with the other arguments
// would do and ends the process: exit code 0 when the run would succeed
// (greeting the sysop and refusing a repeat included), 1 when it would
// refuse (a check of the configuration, no caller name, a drop file
// refused), the error's number when it would stop with a numbered error,
// and 2 when the report cannot be written. Otherwise returns, having done
// nothing.
void AnswerCheck(Host& host, const std::vector<std::string>& arguments);

}  // namespace vortella
