#include "caller/screening.h"

#include "run/run.h"
#include "text/conversions.h"

namespace vortella {

void ScreenSysopCall(Run& run) {
  const Settings& settings = run.settings;
  std::string caller = UpperCase(run.caller_name);
  for (int i = 0; i < settings.sysop_count; ++i) {
    if (!TextEquals(caller, UpperCase(settings.sysop_names[static_cast<std::size_t>(i)]))) continue;
    WriteConsoleLine(run, " ");
    WriteText(run.channels, kConsoleChannel, "HELLO THERE ");
    WriteText(run.channels, kConsoleChannel, run.caller_name);
    WriteConsoleLine(run, " from Tolv Brasker!");
    WriteConsoleLine(run, " ");
    FinishRun(run);
  }
}

void ScreenPreviousCaller(Run& run) {
  if (FindText(run.list.slots[2], run.caller_name) == 0) return;
  WriteText(run.channels, kConsoleChannel, run.caller_name);
  WriteText(run.channels, kConsoleChannel, " Was the previous Caller and won't be added again");
  FinishRun(run);
}

}  // namespace vortella
