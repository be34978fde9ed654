#include "caller/name_parsers.h"

namespace vortella {
namespace {

constexpr std::size_t kFirstNameLine = 7;
constexpr std::size_t kLastNameLine = 8;

// What boards that keep no last name write on its line, exactly.
bool IsNoLastName(std::string_view last) { return last == ";" || last == "NLN"; }

}  // namespace

// A board that keeps one name field writes it as the first name and leaves
// the last empty, or marks it as none (";", "NLN"), or writes the name on
// both lines; an empty first name does not leave a blank in front.
std::string DorInfoName(const DropLines& drop) {
  std::string name = DropField(drop, kFirstNameLine);
  std::string last = DropField(drop, kLastNameLine);
  if (IsNoLastName(last)) last.clear();
  if (last == name) return DropCallerName(name);
  if (!name.empty() && !last.empty()) name += ' ';
  return DropCallerName(name + last);
}

}  // namespace vortella
