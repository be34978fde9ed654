/*
 * Cuts a record after its last non-zero byte; zero bytes before that stay.
 */
#include "caller/name_parsers.h"

namespace vortella {

std::string LastUserName(std::string_view record) {
  std::size_t end = record.find_last_not_of('\0');
  return end == std::string_view::npos ? std::string() : std::string(record.substr(0, end + 1));
}

}  // namespace vortella
