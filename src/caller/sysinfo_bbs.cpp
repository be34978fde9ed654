/*
 * Reads a length-prefixed name from a record that must hold at least 5 bytes.
 */
#include <algorithm>
#include <cstddef>

#include "caller/name_parsers.h"

namespace vortella {
namespace {

constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kNameOffset = 5;
constexpr std::size_t kNameSize = 35;

}  // namespace

std::string SysInfoName(std::string_view record) {
  // Through unsigned char a byte of 200 stays 200, then is capped at 35.
  std::size_t length = static_cast<unsigned char>(record[kLengthOffset]);
  return std::string(record.substr(kNameOffset, std::min(length, kNameSize)));
}

}  // namespace vortella
