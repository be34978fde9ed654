/*
 * Finds the last caller's name and sets the bulletin profile. One of two routes is taken, a
 * fixed-size host record or a drop file read by lines, and each uses a table entry that pairs a
 * file name with how much to read and the parser for it. Both routes keep the parsed name in the
 * run, then list it through ListableName and end the run if nothing is left. The settings must
 * already be read, because the record's path is built from them.
 */
#include "caller/source.h"

#include <utility>

#include "caller/listable_name.h"
#include "record/endings.h"
#include "text/channels.h"
#include "text/conversions.h"

namespace vortella {
namespace {

// A host BBS's record: its file in the BBS directory and the bytes read.
struct HostRecordFormat {
  std::string_view file_name;
  std::size_t size;
  std::string (*name_of)(std::string_view record);
};

constexpr HostRecordFormat kSysInfoBbs = {"SYSINFO.BBS", 40, SysInfoName};
constexpr HostRecordFormat kLastUserBbs = {"LASTUSER.BBS", 36, LastUserName};

constexpr DropFormat kDropFormats[] = {
    {"DOOR32.SYS", 7, Door32SysName},
    {"DOOR.SYS", 36, DoorSysName},
    // The node's number or letter, in whatever form the board writes it
    // (DORINFO1.DEF, DORINFOA.DEF, DORINFO{.DEF, DORINFO10.DEF), or none.
    {"DORINFO*.DEF", 8, DorInfoName},
    {"CHAIN.TXT", 3, ChainTxtName},
};

// Whether the upper-cased name fits the format's name.
bool FitsFileName(std::string_view name, std::string_view pattern) {
  std::size_t mark = pattern.find('*');
  if (mark == std::string_view::npos) return name == pattern;
  std::string_view head = pattern.substr(0, mark);
  std::string_view tail = pattern.substr(mark + 1);
  // The size test keeps head and tail from sharing bytes. DORINFO*.DEF needs at least 7 + 4 = 11
  // bytes, which DORINFO.DEF just meets, with nothing for the star.
  return name.size() >= head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail);
}

const HostRecordFormat& RecordFormatFor(SourceMode mode) {
  return mode == SourceMode::kLastUser ? kLastUserBbs : kSysInfoBbs;
}

// "Known drop files: DOOR32.SYS, ...".
std::string KnownDropFiles() {
  std::string known;
  for (const DropFormat& format : kDropFormats) {
    known.append(known.empty() ? "Known drop files: " : ", ").append(DropFormatName(format));
  }
  return known;
}

std::string ReadRecordName(Run& run, SourceMode mode) {
  const HostRecordFormat& format = RecordFormatFor(mode);
  const RunFile record = HostRecordFile(run, mode);
  run.name_as_read = format.name_of(ReadHostRecord(run.channels, record, format.size));
  run.caller_file_read = true;
  std::string name = ListableName(run.name_as_read);
  if (name.empty()) EndWithMessage(run, {record.path, record.origin}, {NoRecordNameMessage(mode)});
  return name;
}

std::string ReadDropName(Run& run) {
  if (run.drop_paths.size() > 1) EndWithMessage(run, {"Only one /DROP= may be given"});
  const std::string& path = run.drop_paths.front();
  std::string file_name = UpperCase(PathFileName(path));
  const DropFormat* format = FindDropFormat(file_name);
  const RefusedFile drop_file{path, DropFile(path).origin};
  // The format is dereferenced right after this, which relies on EndWithMessage not returning.
  if (format == nullptr) EndWithMessage(run, drop_file, {"Unknown drop file " + file_name, KnownDropFiles()});
  run.name_as_read = format->name_of(ReadDropLines(run.channels, path, format->lines));
  run.caller_file_read = true;
  std::string name = ListableName(run.name_as_read);
  if (name.empty()) EndWithMessage(run, drop_file, {"No caller name in " + file_name});
  return name;
}

}  // namespace

SourceMode ChooseSourceMode(std::string_view command_line) {
  // FindText counts positions from 1, so 0 means that the text does not occur.
  return FindText(command_line, ":O") != 0 ? SourceMode::kLastUser : SourceMode::kSysInfo;
}

std::string_view RecordFileName(SourceMode mode) { return RecordFormatFor(mode).file_name; }

std::string NoRecordNameMessage(SourceMode mode) {
  return JoinText(RecordFileName(mode), " File Not Found in BBS Directory");
}

RunFile HostRecordAt(std::string path, PathOrigin origin) {
  return {std::move(path), origin, FinalLink::kRefused, ChannelMode::kRecord};
}

RunFile HostRecordFile(const Run& run, SourceMode mode) {
  // No separator is added here: the configuration reader has already ended the directory with a
  // backslash.
  return HostRecordAt(JoinText(run.settings.bbs_directory, RecordFileName(mode)), DirectoryOrigin(run.settings));
}

RunFile DropFile(std::string_view path) {
  return {std::string(path), PathOrigin::kUtf8, FinalLink::kFollowed, ChannelMode::kInput};
}

// The configuration is read through the same channel number, so the channel is closed again after
// use. An error thrown before the close leaves it open, and the error trap then discards it.
std::string ReadHostRecord(Channels& channels, const RunFile& record, std::size_t size) {
  OpenChannel(channels, kFileChannel, record);
  std::string bytes = ReadRecord(channels, kFileChannel, size);
  CloseChannel(channels, kFileChannel);
  return bytes;
}

std::string_view PathFileName(std::string_view path) {
  // The colon counts as a separator for paths such as "C:DOOR.SYS", which gives "DOOR.SYS". A path
  // that ends in a separator gives an empty name, which fits no format.
  std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The pointer is into the constant table, so it stays valid for the whole run and nobody frees it.
const DropFormat* FindDropFormat(std::string_view file_name) {
  std::string name = UpperCase(file_name);
  for (const DropFormat& format : kDropFormats) {
    if (FitsFileName(name, format.file_name)) return &format;
  }
  return nullptr;
}

std::string DropFormatName(const DropFormat& format) {
  std::string name(format.file_name);
  if (std::size_t mark = name.find('*'); mark != std::string::npos) name[mark] = 'x';
  return name;
}

DropLines ReadDropLines(Channels& channels, std::string_view path, std::size_t lines) {
  OpenChannel(channels, kFileChannel, DropFile(path));
  DropLines drop;
  // Tested before each read, so no further block is fetched once the wanted lines have ended or a
  // Ctrl-Z was met. An empty block ends the loop too, and a last line without a line end is still
  // in the result.
  while (!HasDropLines(drop, lines)) {
    std::string block = ReadBlock(channels, kFileChannel);
    if (block.empty()) break;
    TakeDropBytes(drop, block, lines);
  }
  CloseChannel(channels, kFileChannel);
  return drop;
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

// The mode is chosen even when a drop file gives the name: with both ":O" and /DROP=, the name
// comes from the drop file, no host record is opened, and the bulletins are VORTELLA.GBS and
// VORTELLA.BBS. The profile is set last, once a name has been found.
void ReadLastCaller(Run& run) {
  SourceMode mode = ChooseSourceMode(run.command_line);
  run.caller_name = run.drop_paths.empty() ? ReadRecordName(run, mode) : ReadDropName(run);
  run.profile = ProfileFor(mode);
}

}  // namespace vortella
