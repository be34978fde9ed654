// The one line on standard error that tells how a run that did not succeed
// ended, for the board's event log, the system's journal or the sysop's
// loop, where the screen and \TOLVERR.LOG are not seen: the numbered error
// it stopped at, with the file as the run names it and as the host's path,
// what was being done and the system's own text; or the refusal's line; or
// the console that could not be written.
//
//   vortella: ERROR # 75: C:\BBS\TXT\VORTELLA.ANS (/srv/bbs/BBS/TXT/VORTELLA.ANS): cannot be replaced: Permission denied
//   vortella: VORTELLA.CFG (/srv/bbs/BBS/VORTELLA.CFG): line 6: INVALID COLOR!  1 TO 7 ARE VALID; ...
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "record/record.h"

namespace vortella {

// Bytes from the board's files or the system as a log or a terminal shows
// them: a control byte, and every byte beyond ASCII that is not part of a
// UTF-8 character (or, where utf8 is false, every one: a DOS file's are
// code page 437), as \xNN, so that the line stays one line of text.
std::string Printable(std::string_view bytes, bool utf8);
// The file as the run names it, and its host path where it has one and
// it is another: "FILE (HOST PATH)".
std::string FileDescription(Host& host, std::string_view dos_path, std::string_view host_path);
// A refusal's line: the file and its host path where it is about one, the
// line of it refused (from 1; 0 for the whole file), and the refusal's
// message lines.
std::string RefusalDescription(Host& host, std::string_view dos_path, std::string_view host_path, int line,
                               std::initializer_list<std::string_view> message);
// Writes the line for how the run ends, once nothing else is left to do:
// none for a run that succeeded. The node lock is let go first, so that a
// standard error that takes nothing holds up no other node.
void WriteStopLine(Run& run);

}  // namespace vortella
