// The command line as the run sees it: the drop-file arguments taken out,
// the rest as the DOS command tail.
#pragma once

#include <string>
#include <vector>

namespace vortella {

// Takes every /DROP=<path> argument (the keyword in any letter case) out of
// the arguments: the paths go to drop_paths in their order, the rest is
// returned. Nothing else on the command line ever sees them.
std::vector<std::string> TakeDropArguments(const std::vector<std::string>& arguments,
                                           std::vector<std::string>& drop_paths);
// The DOS command tail of the arguments: a blank before each one, leading
// blanks dropped, cut at a CR or NUL, upper-cased.
std::string CaptureCommandLine(const std::vector<std::string>& arguments);

}  // namespace vortella
