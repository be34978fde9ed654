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

// The whole run, or the answer to --help, --version or --check; ends the
// process.
[[noreturn]] void ExecuteRun(Host& host, const std::vector<std::string>& arguments);

}  // namespace vortella
