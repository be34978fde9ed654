// The last caller: the host BBS's record in the BBS directory (SYSINFO.BBS,
// or LASTUSER.BBS with ":O"), or the drop file that a /DROP=<path> argument
// names. ":O" also chooses the bulletins' names and footer.
//
// A part of the run: it fills the record's caller name and ModeProfile, and
// includes only the record (record/) and the floors below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "caller/drop_lines.h"
#include "caller/name_parsers.h"
#include "record/record.h"

namespace vortella {

enum class SourceMode { kSysInfo, kLastUser };

// A drop-file format: known by the file's name, read no further than the
// last line its name can come from.
struct DropFormat {
  std::string_view file_name;  // a "*" stands for any characters, or for none
  std::size_t lines;
  std::string (*name_of)(const DropLines& drop);
};

SourceMode ChooseSourceMode(std::string_view command_line);
// The host BBS's record of the mode, in the BBS directory: SYSINFO.BBS or
// LASTUSER.BBS.
std::string_view RecordFileName(SourceMode mode);
// What a run shows when the mode's record holds no name (a missing record
// is created empty, and so holds none).
std::string NoRecordNameMessage(SourceMode mode);
// The host BBS's record at the path, in the form origin gives: opened as a
// record, made empty when missing, never through a link in its place.
RunFile HostRecordAt(std::string path, PathOrigin origin);
// The mode's record in the settings' BBS directory.
RunFile HostRecordFile(const Run& run, SourceMode mode);
// A drop file as the command line names it: only read, and, named by the
// sysop, opening it is the job, so it may be a link.
RunFile DropFile(std::string_view path);
// Exactly size bytes from the start of the record (HostRecordAt,
// HostRecordFile), zero-filled when short.
std::string ReadHostRecord(Channels& channels, const RunFile& record, std::size_t size);
// The name of the file in a path: what follows its last "\", "/" or ":".
std::string_view PathFileName(std::string_view path);
// The format of a drop file by its name, letter case ignored; nullptr when
// the name is none of theirs.
const DropFormat* FindDropFormat(std::string_view file_name);
// The format's file name as the sysop reads it: an "x" for its "*".
std::string DropFormatName(const DropFormat& format);
// The drop file's lines, read block by block until `lines` of them have
// ended; 53 when the file does not exist. The file is only read. The path
// is as the command line gave it.
DropLines ReadDropLines(Channels& channels, std::string_view path, std::size_t lines);
ModeProfile ProfileFor(SourceMode mode);
// Sets the caller name, as read and as listed (caller/listable_name.h), and
// the mode profile, or ends the run with a message when the host or drop
// file holds no name or the drop file is refused.
void ReadLastCaller(Run& run);

}  // namespace vortella
