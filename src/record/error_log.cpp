#include "record/error_log.h"

#include "platform/numbered_error.h"
#include "record/endings.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace vortella {
namespace {

constexpr int kLogChannel = 1;

}  // namespace

void OpenErrorLog(Run& run) { OpenChannel(run.channels, kLogChannel, ChannelMode::kAppend, kErrorLogPath); }

void LogLine(Run& run, std::string_view text) {
  WriteText(run.channels, kLogChannel, text);
  EndLine(run.channels, kLogChannel);
}

void LogErrorLine(Run& run, int error_number) {
  Channels& channels = run.channels;
  WriteText(channels, kLogChannel, DateText(run.host.Now()));
  WriteText(channels, kLogChannel, " ");
  WriteText(channels, kLogChannel, TimeText(run.host.Now()));
  WriteText(channels, kLogChannel, " ERROR #");
  WriteNumber(channels, kLogChannel, static_cast<float>(error_number));
  WriteText(channels, kLogChannel, kProgramName);
  EndLine(channels, kLogChannel);
}

void LogSupportLine(Run& run) {
  std::string support = "FOR SUPPORT, PLEASE SEND MESSAGE FIDO, ";
  support.append(kSupportNode).append(" OR CALL  ");
  WriteText(run.channels, kLogChannel, support);
  WriteText(run.channels, kLogChannel, JoinText(kSupportPhone, " BBS"));
  EndLine(run.channels, kLogChannel);
}

void LogNotice(Run& run, std::string_view text) {
  WriteConsoleLine(run, text);
  try {
    OpenErrorLog(run);
    std::string line = DateText(run.host.Now());
    line.append(" ").append(TimeText(run.host.Now())).append(" ").append(text);
    LogLine(run, line);
    CloseChannel(run.channels, kLogChannel);
  } catch (const NumberedError&) {
    DiscardChannel(run.channels, kLogChannel);
  }
}

void LogFailedConsole(Run& run) {
  OpenErrorLog(run);
  LogErrorLine(run, kDeviceIoError);
  LogSupportLine(run);
  CloseAllChannels(run.channels);
}

}  // namespace vortella
