/*
 * Appends lines to the error log through the file channel that the run's other files share.
 * LogLine, LogErrorLine and LogSupportLine need OpenErrorLog called first; LogNotice and
 * LogFailedConsole open and close the log themselves.
 */
#include "record/error_log.h"

#include "platform/numbered_error.h"
#include "record/endings.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace vortella {
RunFile ErrorLogFile() {
  return {std::string(kErrorLogPath), PathOrigin::kDosFile, FinalLink::kRefused, ChannelMode::kAppend};
}

void OpenErrorLog(Run& run) { OpenChannel(run.channels, kFileChannel, ErrorLogFile()); }

void LogLine(Run& run, std::string_view text) {
  WriteText(run.channels, kFileChannel, text);
  EndLine(run.channels, kFileChannel);
}

void LogErrorLine(Run& run, int error_number) {
  Channels& channels = run.channels;
  WriteText(channels, kFileChannel, DateText(run.host.Now()));
  WriteText(channels, kFileChannel, " ");
  WriteText(channels, kFileChannel, TimeText(run.host.Now()));
  WriteText(channels, kFileChannel, " ERROR #");
  // A float holds whole numbers exactly up to 16777216, so an error number such as 57 is not
  // rounded.
  WriteNumber(channels, kFileChannel, static_cast<float>(error_number));
  WriteText(channels, kFileChannel, kProgramName);
  EndLine(channels, kFileChannel);
}

void LogSupportLine(Run& run) {
  std::string support = "FOR SUPPORT, PLEASE SEND MESSAGE FIDO, ";
  support.append(kSupportNode).append(" OR CALL  ");
  WriteText(run.channels, kFileChannel, support);
  WriteText(run.channels, kFileChannel, JoinText(kSupportPhone, " BBS"));
  EndLine(run.channels, kFileChannel);
}

void LogNotice(Run& run, std::string_view text) {
  // Stands outside the try, so an error raised here reaches the caller, while one from the log
  // does not.
  WriteConsoleLine(run, text);
  try {
    OpenErrorLog(run);
    std::string line = DateText(run.host.Now());
    line.append(" ").append(TimeText(run.host.Now())).append(" ").append(text);
    LogLine(run, line);
    CloseChannel(run.channels, kFileChannel);
  } catch (const NumberedError&) {
    // Lets go of the channel when the open, a write or the close failed part way.
    DiscardChannel(run.channels, kFileChannel);
  }
}

void LogFailedConsole(Run& run) {
  OpenErrorLog(run);
  // Logs 57 even where run.stop holds another number. Errors raised here are not caught, unlike in
  // LogNotice.
  LogErrorLine(run, kDeviceIoError);
  LogSupportLine(run);
  CloseAllChannels(run.channels);
}

}  // namespace vortella
