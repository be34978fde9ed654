#include "errors/trap.h"

#include <cstdio>

#include "platform/numbered_error.h"
#include "record/endings.h"
#include "record/error_log.h"
#include "record/screen.h"
#include "record/stop_line.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace vortella {
namespace {

constexpr std::string_view kErrorLineStart = "ERROR #";
constexpr std::string_view kConfigMissingScreen = "VORTELLA.CFG  File not found in current directory";

// The places in the trap that the fatal report names, one per step.
enum TrapPlace : int {
  kClosingChannels = 10,
  kPlacingCursor = 30,
  kLoggingMissingConfiguration = 40,
  kLoggingFileNotFound = 50,
  kLoggingPathNotFound = 60,
  kOpeningLog = 70,
  kShowingErrorLine = 80,
  kLoggingErrorLine = 90,
  kLoggingSupportLine = 100,
  kFinishing = 110,
};

void WriteOutputQuietly(Run& run, std::string_view text) {
  UseConsole(run.channels, [&] { run.host.WriteOutput(text); });
}

// Closes what is open without letting a failure out: unfinished bulletins
// are dropped, the log keeps what reached it, and a bulletin already put in
// place is made durable.
void CloseChannelsQuietly(Run& run) {
  while (!run.channels.open.empty()) {
    const TextChannel& channel = run.channels.open.front();
    int number = channel.number;
    if (channel.mode == ChannelMode::kOutput) {
      DiscardChannel(run.channels, number);
      continue;
    }
    try {
      CloseChannel(run.channels, number);
    } catch (const NumberedError&) {
    }
  }
  try {
    run.host.CommitWrites();
  } catch (const NumberedError&) {
  }
}

// The fatal report's line: the error's message and the trap's place.
std::string FatalReportLine(int error_number, int place) {
  char where[96];
  std::snprintf(where, sizeof where, " in line %d of module VORTELLA at address 1000:%04X", place, place * 16);
  return std::string(ErrorTextFor(error_number)).append(where);
}

// An error inside the trap: the report on standard output, and the end.
[[noreturn]] void FatalReport(Run& run, int error_number, int place) {
  WriteOutputQuietly(run, "\r\n" + FatalReportLine(error_number, place) + "\r\n");
  CloseChannelsQuietly(run);
  // Nothing another node needs is held while the sysop is awaited.
  run.host.ReleaseLock();
  WriteStopLine(run);
  // Nobody is asked for a key on a screen that cannot show the question.
  if (run.host.InputIsTerminal() && run.host.OutputIsDisplay() && !run.channels.console_failed) {
    WriteOutputQuietly(run, "\r\nHit any key to return to system");
    CountSteps(200 * 1000);
    run.host.WaitForKey();
    WriteOutputQuietly(run, "\r\n");
  }
  EndProcess(run.host, ExitCode(run));
}

bool IsMissingConfiguration(int error_number, int run_stage) {
  return error_number == kFileNotFound && run_stage == 0;
}

// "FILE Not Found" or "PATH Not Found" before the error line; nothing for
// any other number.
std::string_view NotFoundNotice(int error_number) {
  if (error_number == kFileNotFound) return "FILE Not Found";
  if (error_number == kPathNotFound) return "PATH Not Found";
  return {};
}

// What the trap shows from row 8, a line each, every line in the pieces it
// is shown in: a piece that does not fit in the rest of a row starts on a
// new one, as the error line's number does on a narrow screen.
std::vector<std::vector<std::string>> ErrorScreenPieces(int error_number, int run_stage) {
  if (IsMissingConfiguration(error_number, run_stage)) return {{std::string(kConfigMissingScreen)}};
  std::vector<std::vector<std::string>> lines;
  if (std::string_view notice = NotFoundNotice(error_number); !notice.empty()) lines.push_back({std::string(notice)});
  lines.push_back(
      {std::string(kErrorLineStart), PrintedNumber(static_cast<float>(error_number)), std::string(kProgramName)});
  return lines;
}

void ShowPieces(Run& run, const std::vector<std::string>& pieces) {
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) ScreenText(run, pieces[i]);
  ScreenLine(run, pieces.back());
}

// The step at which the trap opens the error log for the error.
TrapPlace LogOpeningPlace(int error_number, int run_stage) {
  if (IsMissingConfiguration(error_number, run_stage)) return kLoggingMissingConfiguration;
  if (error_number == kFileNotFound) return kLoggingFileNotFound;
  if (error_number == kPathNotFound) return kLoggingPathNotFound;
  return kOpeningLog;
}

void ReportError(Run& run, const NumberedError& error, int& place) {
  const int error_number = error.number;
  place = kClosingChannels;
  DiscardChannel(run.channels, kFileChannel);
  DiscardChannel(run.channels, kPlainBulletinChannel);

  // The first run goes on with a list of its own: nothing to report.
  if (IsFirstRun(run, error_number)) return;
  run.stop = error;

  place = kPlacingCursor;
  PlaceCursor(run, kErrorPosition);
  const std::vector<std::vector<std::string>> screen = ErrorScreenPieces(error_number, run.run_stage);
  place = LogOpeningPlace(error_number, run.run_stage);
  OpenErrorLog(run);
  if (IsMissingConfiguration(error_number, run.run_stage)) {
    ShowPieces(run, screen.front());
    LogLine(run, "VORTELLA.CFG File not found in current directory");
    place = kFinishing;
    FinishRun(run);
  }
  // "FILE Not Found" or "PATH Not Found", on the screen and in the log.
  if (std::string_view notice = NotFoundNotice(error_number); !notice.empty()) {
    ShowPieces(run, screen.front());
    LogLine(run, notice);
  }

  place = kShowingErrorLine;
  ShowPieces(run, screen.back());

  place = kLoggingErrorLine;
  LogErrorLine(run, error_number);
  place = kLoggingSupportLine;
  LogSupportLine(run);

  place = kFinishing;
  FinishRun(run);
}

}  // namespace

bool IsFirstRun(const Run& run, int error_number) {
  // Only the store's own open tells a first run: a file found missing by any
  // other step of stage 1 is reported like every missing file.
  return error_number == kFileNotFound && run.run_stage == 1 && run.opening_list;
}

std::vector<std::string> ErrorScreenLines(int error_number, int run_stage) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& pieces : ErrorScreenPieces(error_number, run_stage)) {
    std::string& line = lines.emplace_back();
    for (const std::string& piece : pieces) line.append(piece);
  }
  return lines;
}

std::string UnloggedErrorScreenLine(int error_number, int run_stage, int log_error) {
  return FatalReportLine(log_error, LogOpeningPlace(error_number, run_stage));
}

void ErrorTrap(Run& run, const NumberedError& error) {
  int place = kClosingChannels;
  try {
    ReportError(run, error, place);
  } catch (const NumberedError& inner) {
    // The run ends with the error it met, which the inner one kept from
    // being reported; on a first run, which had none to report, with the
    // one that stopped it here.
    (run.stop.number == 0 ? run.stop : run.unreported) = inner;
    FatalReport(run, inner.number, place);
  }
}

}  // namespace vortella
