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
// Ends the run with a refusal's message lines on the screen from row 8;
// throws them as a Refusal while the run is only checked.
[[noreturn]] void EndWithMessage(Run& run, std::initializer_list<std::string_view> lines);
// Counts from 1 to steps doing nothing else: the count itself is the pause.
void CountSteps(int steps);
// The exit status of a run ended by a refusal shown on the screen.
inline constexpr int kRefusalStatus = 1;
// How the run ended: the number of the error it stops at; else 57 once the
// console has failed; else kRefusalStatus for a refusal; else 0 (the call
// listed, the sysop greeted, a repeat refused, a first run).
int ExitCode(const Run& run);
// Closes every channel, leaves the cursor on row 10, logs a failed console
// and ends the process with ExitCode.
[[noreturn]] void FinishRun(Run& run);

}  // namespace vortella
