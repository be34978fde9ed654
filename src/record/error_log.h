// The error log, \TOLVERR.LOG in the root of the current drive: its lines,
// appended on channel 1 by the error trap, and by the run's end for a
// console that failed.
#pragma once

#include <string_view>

#include "record/record.h"

namespace vortella {

inline constexpr std::string_view kErrorLogPath = "\\TOLVERR.LOG";
// What follows the error's number on the screen and in the log.
inline constexpr std::string_view kProgramName = " in  VORTELLA.EXE";

// The log, appended (made when missing), never through a link in its place.
RunFile ErrorLogFile();
// Opens the log for appending on channel 1.
void OpenErrorLog(Run& run);
// One line on the open log: the text, then CR LF.
void LogLine(Run& run, std::string_view text);
// The dated ErrorLine, on the open log.
void LogErrorLine(Run& run, int error_number);
// The support contact, on the open log.
void LogSupportLine(Run& run);
// A notice of something the run met and went on past: a console line, and
// the same text after the date and time in the log. A log that cannot be
// written costs the run nothing: the console has shown it.
void LogNotice(Run& run, std::string_view text);
// Appends error 57's ErrorLine and SupportLine to the log, for a console
// that failed, once every other channel is closed.
void LogFailedConsole(Run& run);

}  // namespace vortella
