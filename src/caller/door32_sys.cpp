/*
 * The real name comes first in this file, yet the handle below it wins.
 */
#include "caller/name_parsers.h"

namespace vortella {
namespace {

constexpr std::size_t kRealNameLine = 6;
constexpr std::size_t kHandleLine = 7;

}  // namespace

std::string Door32SysName(const DropLines& drop) { return PreferredName(drop, kHandleLine, kRealNameLine); }

}  // namespace vortella
