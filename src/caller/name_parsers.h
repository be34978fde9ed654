// The caller's name from each kind of file a board keeps, one parser a
// file: from the file's bytes to the name; an empty name when the file holds
// none.
#pragma once

#include <string>
#include <string_view>

namespace vortella {

// SYSINFO.BBS: the first L bytes (at most 35) of the field at offset 5, L
// the byte at offset 4. The record is 40 bytes.
std::string SysInfoName(std::string_view record);
// LASTUSER.BBS: the 36-byte record without its trailing zero bytes.
std::string LastUserName(std::string_view record);

}  // namespace vortella
