/*
 * Compares the caller's name with the sysop names and with the newest stored entry, and ends the
 * run with a console message on a match. Both screens read run.caller_name, so it must be set
 * before they are called.
 */
#include "caller/screening.h"

#include "record/endings.h"
#include "text/conversions.h"

namespace vortella {

int SysopNumber(const Settings& settings, std::string_view caller_name) {
  std::string caller = UpperCase(caller_name);
  for (int i = 0; i < settings.sysop_count; ++i) {
    // The index starts at 0 and the result at 1: a match at index 0 returns 1.
    if (TextEquals(caller, UpperCase(settings.sysop_names[static_cast<std::size_t>(i)]))) return i + 1;
  }
  return 0;
}

bool IsPreviousCaller(const CallerList& list, std::string_view caller_name) {
  return FindText(list.slots[2], caller_name) != 0;
}

void ScreenSysopCall(Run& run) {
  if (SysopNumber(run.settings, run.caller_name) == 0) return;
  WriteConsoleLine(run, " ");
  WriteText(run.channels, kConsoleChannel, "HELLO THERE ");
  WriteText(run.channels, kConsoleChannel, run.caller_name);
  WriteConsoleLine(run, " from Tolv Brasker!");
  WriteConsoleLine(run, " ");
  FinishRun(run);
}

void ScreenPreviousCaller(Run& run) {
  if (!IsPreviousCaller(run.list, run.caller_name)) return;
  WriteText(run.channels, kConsoleChannel, run.caller_name);
  WriteText(run.channels, kConsoleChannel, " Was the previous Caller and won't be added again");
  FinishRun(run);
}

}  // namespace vortella
