#include "caller/name_parsers.h"

namespace vortella {
namespace {

constexpr std::size_t kFullNameLine = 10;
constexpr std::size_t kAliasLine = 36;

}  // namespace

std::string DoorSysName(const DropLines& drop) { return PreferredName(drop, kAliasLine, kFullNameLine); }

}  // namespace vortella
