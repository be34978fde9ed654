// The caller's name from each kind of file a board keeps, one parser a
// file: from the file's bytes (a record read from its start, or the lines of
// a drop file) to the name; an empty name when the file holds none.
#pragma once

#include <string>
#include <string_view>

#include "caller/drop_lines.h"

namespace vortella {

// SYSINFO.BBS: the first L bytes (at most 35) of the field at offset 5, L
// the byte at offset 4. The record is 40 bytes.
std::string SysInfoName(std::string_view record);
// LASTUSER.BBS: the 36-byte record without its trailing zero bytes.
std::string LastUserName(std::string_view record);

// DOOR32.SYS: the handle (line 7), or the real name (line 6) when it is empty.
std::string Door32SysName(const DropLines& drop);
// DOOR.SYS: the alias (line 36, in the 52-line form), or the full name
// (line 10) when the file has none, when line 36 is a comment (it begins
// with ";"), when line 36 is the full name cut through a word to an 8-byte
// chat handle, or when line 36 is line 35 and line 10 is not empty.
std::string DoorSysName(const DropLines& drop);
// DORINFOx.DEF: the first name (line 7), a blank and the last name (line 8);
// line 7 alone when line 8 is the same, or exactly ";" or "NLN" (no last
// name).
std::string DorInfoName(const DropLines& drop);
// CHAIN.TXT: the handle (line 2), or the real name (line 3) when it is empty.
std::string ChainTxtName(const DropLines& drop);

}  // namespace vortella
