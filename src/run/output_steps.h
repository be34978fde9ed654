// The run's steps in the output directory, from the node lock to the
// colour bulletin, in their one order: the run takes them in this order
// (run.cpp) and --check foretells them in this order (check.cpp), so a
// change of the order here changes both.
#pragma once

#include <array>

#include "bulletin/store.h"
#include "bulletin/writer.h"
#include "caller/screening.h"

namespace vortella {

enum class OutputStep { kLock, kStore, kRepeat, kNewEntry, kPlainBulletin, kColourBulletin };

struct OutputStepEntry {
  OutputStep step;
  void (*take)(Run& run);
  // A first run, which found no store, passes it over.
  bool needs_stored_list = false;
};

// The list read is the one replaced: the lock is held before the store is
// read. The plain bulletin, the store, is put in place before the colour
// bulletin is even opened: a call it holds survives a colour bulletin that
// cannot be replaced, and shows there on the next run.
inline constexpr std::array<OutputStepEntry, 6> kOutputSteps = {{
    {OutputStep::kLock, LockCallerList},
    {OutputStep::kStore, LoadCallerList},
    {OutputStep::kRepeat, ScreenPreviousCaller, true},
    {OutputStep::kNewEntry, PlaceNewEntry},
    {OutputStep::kPlainBulletin, WritePlainBulletin},
    {OutputStep::kColourBulletin, WriteColourBulletin},
}};

}  // namespace vortella
