#include "caller/name_parsers.h"

namespace vortella {
namespace {

constexpr std::size_t kHandleLine = 2;
constexpr std::size_t kRealNameLine = 3;

}  // namespace

std::string ChainTxtName(const DropLines& drop) { return PreferredName(drop, kHandleLine, kRealNameLine); }

}  // namespace vortella
