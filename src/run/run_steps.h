// The run's steps before the output directory, from the configuration to
// the sysop test, in their one order: the run takes them in this order
// (run.cpp) and --check foretells them in this order (check.cpp), so a
// change of the order here changes both. The steps in the output
// directory follow them (output_steps.h).
#pragma once

#include <array>

#include "caller/screening.h"
#include "caller/source.h"

namespace vortella {

enum class RunStep { kConfiguration, kCaller, kSysopTest };

struct RunStepEntry {
  RunStep step;
  void (*take)(Run& run);
};

// Reads VORTELLA.CFG and closes it, then leaves the two blank lines below
// the banner (run.cpp).
void TakeConfiguration(Run& run);

// The caller is read from the source the settings name, and a sysop's
// call is screened by the name read.
inline constexpr std::array<RunStepEntry, 3> kRunSteps = {{
    {RunStep::kConfiguration, TakeConfiguration},
    {RunStep::kCaller, ReadLastCaller},
    {RunStep::kSysopTest, ScreenSysopCall},
}};

}  // namespace vortella
