#include "run/run.h"

#include "bulletin/writer.h"
#include "caller/screening.h"
#include "errors/trap.h"
#include "platform/numbered_error.h"
#include "run/check.h"
#include "run/help.h"
#include "run/screen.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr std::string_view kBannerTitle = "VORTELLA.EXE  Last Callers Bulletin by Tolv Brasker  Made with C++";

void WriteBanner(Run& run) {
  WriteConsoleLine(run, kBannerTitle);
  std::string version = "VER 4.0  COMMENTS - FIDO ";
  version.append(kSupportNode).append(" OR BBS ").append(kSupportPhone);
  WriteConsoleLine(run, version);
}

// From the configuration to the bulletins; never returns.
[[noreturn]] void RunSequence(Run& run) {
  ClearScreen(run);
  OpenChannel(run.channels, kConsoleChannel, ChannelMode::kOutput, "CONS:");
  WriteBanner(run);
  OpenConfiguration(run);
  ReadConfiguration(run);
  CloseChannel(run.channels, 1);
  WriteConsoleLine(run, " ");
  WriteConsoleLine(run, " ");
  ReadLastCaller(run);
  ScreenSysopCall(run);
  LockCallerList(run);
  LoadCallerList(run);
  ScreenPreviousCaller(run);
  PlaceNewEntry(run);
  WriteBulletins(run);
}

}  // namespace

void WriteConsoleLine(Run& run, std::string_view text) {
  WriteText(run.channels, kConsoleChannel, text);
  EndLine(run.channels, kConsoleChannel);
}

void EndWithMessage(Run& run, std::initializer_list<std::string_view> lines) {
  if (run.checking) throw Refusal{std::vector<std::string>(lines.begin(), lines.end())};
  PlaceCursor(run, kErrorPosition);
  for (std::string_view line : lines) ScreenLine(run, line);
  FinishRun(run);
}

void CountSteps(int steps) {
  static volatile int counter = 0;
  for (int step = 1; step <= steps; ++step) counter = step;
  (void)counter;
}

std::vector<std::string> TakeDropArguments(const std::vector<std::string>& arguments,
                                           std::vector<std::string>& drop_paths) {
  constexpr std::string_view kDropKeyword = "/DROP=";
  std::vector<std::string> rest;
  for (const std::string& argument : arguments) {
    if (UpperCase(std::string_view(argument).substr(0, kDropKeyword.size())) == kDropKeyword) {
      drop_paths.push_back(argument.substr(kDropKeyword.size()));
    } else {
      rest.push_back(argument);
    }
  }
  return rest;
}

std::string CaptureCommandLine(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) tail.append(" ").append(argument);
  std::size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) tail.resize(end);
  return UpperCase(TrimLeft(tail));
}

int ExitCode(const Run& run) { return run.channels.console_failed ? 1 : 0; }

void FinishRun(Run& run) {
  CloseAllChannels(run.channels);
  PlaceCursor(run, kFinishPosition);
  // What the console could not show, the log and the exit status tell.
  if (run.channels.console_failed) LogFailedConsole(run);
  CountSteps(1000);
  EndProcess(run.host, ExitCode(run));
}

void ExecuteRun(Host& host, const std::vector<std::string>& arguments) {
  AnswerHelpOrVersion(host, arguments);
  AnswerCheck(host, arguments);
  Run run(host);
  const std::vector<std::string> command_arguments = TakeDropArguments(arguments, run.drop_paths);
  bool first_run = false;
  for (;;) {
    try {
      if (first_run) WriteBulletins(run);
      run.command_line = CaptureCommandLine(command_arguments);
      RunSequence(run);
    } catch (const NumberedError& error) {
      ErrorTrap(run, error.number);
      first_run = true;
    }
  }
}

}  // namespace vortella
