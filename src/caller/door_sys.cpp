#include "caller/name_parsers.h"

#include "text/conversions.h"

namespace vortella {
namespace {

constexpr std::size_t kFullNameLine = 10;
constexpr std::size_t kAliasLine = 36;
// A board may write its chat handle on the alias line: unless the caller
// chose one, the alias cut to this many bytes, with the whole alias on the
// full-name line.
constexpr std::size_t kChatHandleBytes = 8;

// Whether the alias is the full name cut to a chat handle, taken as a field
// (a blank the cut ends in is dropped). The fields are compared byte for
// byte as the board wrote them, before any conversion, so that a cut
// through a UTF-8 character is seen too.
bool IsCutFullName(const std::string& alias, const std::string& full_name) {
  return alias == TrimRight(full_name.substr(0, kChatHandleBytes));
}

}  // namespace

// Line 36 gives no name when it is empty, when it is a comment (a short file
// may go on with comment lines, which begin with ";"), or when it is line 10
// cut to a chat handle.
std::string DoorSysName(const DropLines& drop) {
  std::string alias = DropField(drop, kAliasLine);
  std::string full_name = DropField(drop, kFullNameLine);
  if (alias.empty() || alias.starts_with(';') || IsCutFullName(alias, full_name)) return DropCallerName(full_name);
  return DropCallerName(alias);
}

}  // namespace vortella
