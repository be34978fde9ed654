#include "caller/source.h"

#include "run/run.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr int kHostChannel = 1;

// A host BBS's record: its file in the BBS directory and the bytes read.
struct HostRecordFormat {
  std::string_view file_name;
  std::size_t size;
  std::string (*name_of)(std::string_view record);
};

constexpr HostRecordFormat kSysInfoBbs = {"SYSINFO.BBS", 40, SysInfoName};
constexpr HostRecordFormat kLastUserBbs = {"LASTUSER.BBS", 36, LastUserName};

}  // namespace

SourceMode ChooseSourceMode(std::string_view command_line) {
  return FindText(command_line, ":O") != 0 ? SourceMode::kLastUser : SourceMode::kSysInfo;
}

std::string ReadHostRecord(Channels& channels, std::string_view path, std::size_t size) {
  OpenChannel(channels, kHostChannel, ChannelMode::kRecord, path);
  std::string record = ReadRecord(channels, kHostChannel, size);
  CloseChannel(channels, kHostChannel);
  return record;
}

ModeProfile ProfileFor(SourceMode mode) {
  ModeProfile profile;
  std::string& footer = profile.footer_text;
  if (mode == SourceMode::kLastUser) {
    profile.colour_bulletin = "VORTELLA.GBS";
    profile.plain_bulletin = "VORTELLA.BBS";
    footer.append("\n* By Tolv Brasker, BBS - ").append(kSupportPhone).append(", Fido - ").append(kSupportNode);
    footer.append("\n\r\x01");
  } else {
    profile.colour_bulletin = "VORTELLA.ANS";
    profile.plain_bulletin = "VORTELLA.ASC";
    footer.append("\nPress (ENTER)  * By Tolv Brasker, BBS - ").append(kSupportPhone);
    footer.append(" Fido - ").append(kSupportNode).append("\x01");
  }
  return profile;
}

void ReadLastCaller(Run& run) {
  SourceMode mode = ChooseSourceMode(run.command_line);
  const HostRecordFormat& format = mode == SourceMode::kLastUser ? kLastUserBbs : kSysInfoBbs;
  std::string path = JoinText(run.settings.bbs_directory, format.file_name);
  run.caller_name = format.name_of(ReadHostRecord(run.channels, path, format.size));
  if (run.caller_name.empty()) EndWithMessage(run, {JoinText(format.file_name, " File Not Found in BBS Directory")});
  run.profile = ProfileFor(mode);
}

}  // namespace vortella
