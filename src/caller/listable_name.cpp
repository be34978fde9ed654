#include "caller/listable_name.h"

#include <cstddef>

#include "text/code_page.h"

namespace vortella {
namespace {

bool IsControlByte(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// From the last byte to the first: whether an "@" opens a code depends only
// on what follows it, and turning one into "?" can only make an "@" before
// it open one, so a single pass from the end leaves none.
void DefuseAtCodes(std::string& name) {
  bool closer = false;      // an "@" follows, with no blank between it and here
  std::size_t between = 0;  // the bytes between here and that "@"
  for (std::size_t i = name.size(); i-- > 0;) {
    char& c = name[i];
    if (c == '@' && !(closer && between > 0)) {
      closer = true;
      between = 0;
    } else if (c == '@') {
      c = kStandInByte;
      ++between;
    } else if (c == ' ') {
      closer = false;
    } else {
      ++between;
    }
  }
}

}  // namespace

std::string ListableName(std::string_view name) {
  std::string listable;
  listable.reserve(name.size());
  for (char c : name) {
    if (c == '\0') continue;
    listable += IsControlByte(c) ? kStandInByte : c;
  }
  DefuseAtCodes(listable);
  return listable;
}

}  // namespace vortella
