// The ways a run ends: FinishRun, the one way out of every run, and a
// refusal's message before it; and the console line that every part writes
// its ordinary messages with.
#pragma once

#include <initializer_list>
#include <string_view>

#include "record/record.h"

namespace vortella {

// One line on the console: the text, then CR LF.
void WriteConsoleLine(Run& run, std::string_view text);
// The file a refusal is about, for its line on standard error: its path as
// the run names it, where the path's bytes come from, and the line of it
// refused (from 1; 0 for the whole file).
struct RefusedFile {
  std::string_view path;
  PathOrigin origin = PathOrigin::kDosFile;
  int line = 0;
};

// Ends the run with a refusal's message lines on the screen from row 8,
// and the refusal on standard error; throws them as a Refusal while the
// run is only checked.
[[noreturn]] void EndWithMessage(Run& run, std::initializer_list<std::string_view> lines);
[[noreturn]] void EndWithMessage(Run& run, RefusedFile file, std::initializer_list<std::string_view> lines);
// Counts from 1 to steps doing nothing else: the count itself is the pause.
void CountSteps(int steps);
// The exit status of a run ended by a refusal shown on the screen.
inline constexpr int kRefusalStatus = 1;
// How the run ended: the number of the error it stops at; else 57 once the
// console has failed; else kRefusalStatus for a refusal; else 0 (the call
// listed, the sysop greeted, a repeat refused, a first run).
int ExitCode(const Run& run);
// Closes every channel, leaves the cursor on row 10, logs a failed console,
// tells on standard error how a run that did not succeed ended, and ends
// the process with ExitCode.
[[noreturn]] void FinishRun(Run& run);

}  // namespace vortella
