// The two calls that are not listed: the sysop's, and a repeat of the
// caller in the newest stored entry. Each ends the run when it fires.
#pragma once

#include <string_view>

namespace vortella {

struct Run;
struct Settings;
struct CallerList;

// Which sysop name (from 1) the caller's name is, letter case ignored; 0
// when it is none of them.
int SysopNumber(const Settings& settings, std::string_view caller_name);
// Whether the caller's name occurs in the newest stored entry.
bool IsPreviousCaller(const CallerList& list, std::string_view caller_name);

void ScreenSysopCall(Run& run);
void ScreenPreviousCaller(Run& run);

}  // namespace vortella
