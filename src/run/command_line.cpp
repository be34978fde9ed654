/*
 * Splits drop-file paths from the other arguments and folds arguments into one upper-case string,
 * working on copies so that the caller's list stays unchanged.
 */
#include "run/command_line.h"

#include <string_view>

#include "text/conversions.h"

namespace vortella {

std::vector<std::string> TakeDropArguments(const std::vector<std::string>& arguments,
                                           std::vector<std::string>& drop_paths) {
  constexpr std::string_view kDropKeyword = "/DROP=";
  std::vector<std::string> rest;
  for (const std::string& argument : arguments) {
    // substr clamps to the argument's length, so one shorter than the keyword simply compares
    // unequal. A bare "/drop=" matches and adds an empty path.
    if (UpperCase(std::string_view(argument).substr(0, kDropKeyword.size())) == kDropKeyword) {
      drop_paths.push_back(argument.substr(kDropKeyword.size()));
    } else {
      rest.push_back(argument);
    }
  }
  return rest;
}

std::string CaptureCommandLine(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) tail.append(" ").append(argument);
  // The explicit length 2 keeps the NUL in the search set; without it the literal would end there
  // and only CR would cut.
  std::size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) tail.resize(end);
  return UpperCase(TrimLeft(tail));
}

}  // namespace vortella
