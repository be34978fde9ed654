// The arguments the program answers without a run: --help (also -h and /?)
// and --version. They are looked at before anything touches a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace vortella {

// When an argument is --help, -h, /? or --version (the first such one
// counts), writes the usage text or the version to standard output and ends
// the process: exit code 0, or 1 when standard output cannot be written.
// Otherwise returns, having done nothing.
void AnswerHelpOrVersion(Host& host, const std::vector<std::string>& arguments);
// A text for the host's terminal, written with lines ending in LF, with the
// host's own line ends.
std::string WithHostLineEnds(std::string_view text);

}  // namespace vortella
