// VORTELLA.CFG: positional lines in the current directory.
//   1          the sysop count in its first character (0 to 5)
//   2..n+1     one sysop name per line
//   n+2, n+3   the BBS directory and the output directory
//   n+4        the system name
//   n+5        three colour digits 1 to 7 (header, entries, footer)
//   n+6        the list length, 1 to 50
// A ";" starts a comment on the name, directory and system-name lines.
//
// A part of the run: it fills the record's Settings, and includes only the
// record (record/) and the floors below.
#pragma once

#include <string>
#include <string_view>

namespace vortella {

struct Run;

inline constexpr std::string_view kConfigFile = "VORTELLA.CFG";
// What an editor may put before the first line of a file saved in UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// Opens VORTELLA.CFG on channel 1: RunStage is 0 until it is open, then 1.
void OpenConfiguration(Run& run);
// Reads the settings from channel 1, or ends the run with a check's message.
void ReadConfiguration(Run& run);
// Everything before the first ";", without trailing blanks.
std::string StripComment(std::string_view text);
// Appends "\" when the last character is not one; 5 for an empty text.
std::string EndWithBackslash(std::string_view text);

}  // namespace vortella
