// The two calls that are not listed: the sysop's, and a repeat of the
// caller in the newest stored entry. Each ends the run when it fires.
#pragma once

namespace vortella {

struct Run;

void ScreenSysopCall(Run& run);
void ScreenPreviousCaller(Run& run);

}  // namespace vortella
