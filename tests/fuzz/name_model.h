// The rule for a new caller's name as it is listed, the slow way, for the
// fuzz targets to hold ListableName against: drop the zero bytes, make each
// other control byte "?", then make "?" the first "@" that opens an @-code,
// and look again from the start, until none opens one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vortella::fuzz {

// Where the first "@" that opens an @-code stands, or npos.
inline std::size_t FirstAtCode(std::string_view name) {
  for (std::size_t at = name.find('@'); at != std::string_view::npos; at = name.find('@', at + 1)) {
    std::size_t end = name.find_first_of(" @", at + 1);
    if (end != std::string_view::npos && end > at + 1 && name[end] == '@') return at;
  }
  return std::string_view::npos;
}

inline std::string ModelListableName(std::string_view read) {
  std::string name;
  for (char c : read) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0) continue;
    name += byte < 0x20 || byte == 0x7f ? '?' : c;
  }
  for (std::size_t at = FirstAtCode(name); at != std::string::npos; at = FirstAtCode(name)) name[at] = '?';
  return name;
}

}  // namespace vortella::fuzz
