#include "caller/source.h"

#include <algorithm>

#include "run/run.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr int kHostChannel = 1;
constexpr std::size_t kLastUserRecordSize = 36;
constexpr std::size_t kSysInfoRecordSize = 40;
constexpr std::size_t kSysInfoLengthOffset = 4;
constexpr std::size_t kSysInfoNameOffset = 5;
constexpr std::size_t kSysInfoNameSize = 35;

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

std::string LastUserName(std::string_view record) {
  std::size_t end = record.find_last_not_of('\0');
  return end == std::string_view::npos ? std::string() : std::string(record.substr(0, end + 1));
}

std::string SysInfoName(std::string_view record) {
  std::size_t length = static_cast<unsigned char>(record[kSysInfoLengthOffset]);
  return std::string(record.substr(kSysInfoNameOffset, std::min(length, kSysInfoNameSize)));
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
  bool last_user = mode == SourceMode::kLastUser;
  std::string_view host_file = last_user ? "LASTUSER.BBS" : "SYSINFO.BBS";
  std::string record = ReadHostRecord(run.channels, JoinText(run.settings.bbs_directory, host_file),
                                      last_user ? kLastUserRecordSize : kSysInfoRecordSize);
  run.caller_name = last_user ? LastUserName(record) : SysInfoName(record);
  if (run.caller_name.empty()) EndWithMessage(run, {JoinText(host_file, " File Not Found in BBS Directory")});
  run.profile = ProfileFor(mode);
}

}  // namespace vortella
