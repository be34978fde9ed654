#include "caller/name_parsers.h"

#include "text/conversions.h"

namespace vortella {
namespace {

constexpr std::size_t kFullNameLine = 10;
constexpr std::size_t kSysopNameLine = 35;
constexpr std::size_t kAliasLine = 36;
// A board may write its chat handle on the alias line: unless the caller
// chose one, the alias cut to this many bytes, with the whole alias on the
// full-name line.
constexpr std::size_t kChatHandleBytes = 8;

// Whether the alias is the full name cut to a chat handle, taken as a field
// (a blank the cut ends in is dropped), where the cut goes through a word:
// the full name goes on after the handle's bytes with a byte that is no
// blank. A handle of one word the length of a chat handle ("NightOwl", of
// "NightOwl NightOwl") or a login name of whole words ("Mary Ann", of "Mary
// Ann Example") is the caller's own. The fields are compared byte for byte
// as the board wrote them, before any conversion, so that a cut through a
// UTF-8 character is seen too.
bool IsCutFullName(const std::string& alias, const std::string& full_name) {
  return full_name.size() > kChatHandleBytes && full_name[kChatHandleBytes] != ' ' &&
         alias == TrimRight(full_name.substr(0, kChatHandleBytes));
}

}  // namespace

// Line 36 gives no name when it is empty, when it is a comment (a short file
// may go on with comment lines, which begin with ";"), when it is line 10
// cut to a chat handle, or, where line 10 holds a name, when it is the same
// as line 35: boards that keep no alias fill both with one text (the word
// "Sysop", a flag, the time of the call) that says nothing of the caller.
std::string DoorSysName(const DropLines& drop) {
  std::string alias = DropField(drop, kAliasLine);
  std::string full_name = DropField(drop, kFullNameLine);
  bool no_alias = alias.empty() || alias.starts_with(';') || IsCutFullName(alias, full_name) ||
                  (!full_name.empty() && alias == DropField(drop, kSysopNameLine));
  return DropCallerName(no_alias ? full_name : alias);
}

}  // namespace vortella
