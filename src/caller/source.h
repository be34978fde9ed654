// The last caller: chosen by the command line, read from the host BBS's file
// in the BBS directory (SYSINFO.BBS, or LASTUSER.BBS with ":O").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "caller/name_parsers.h"

namespace vortella {

struct Run;
struct Channels;

enum class SourceMode { kSysInfo, kLastUser };

struct ModeProfile {
  std::string colour_bulletin;
  std::string plain_bulletin;
  std::string footer_text;
};

SourceMode ChooseSourceMode(std::string_view command_line);
// Exactly size bytes from the start of the host file, zero-filled when short;
// a missing file is created empty.
std::string ReadHostRecord(Channels& channels, std::string_view path, std::size_t size);
ModeProfile ProfileFor(SourceMode mode);
// Sets the caller name and the mode profile, or ends the run with the
// mode's message when the host file holds no name.
void ReadLastCaller(Run& run);

}  // namespace vortella
