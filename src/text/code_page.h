// Code page 437, the character set of the bulletins, and UTF-8, in which
// boards on Linux may write a caller's name.
#pragma once

#include <string>
#include <string_view>

namespace vortella {

// The byte that stands in a caller's name for what the bulletins cannot hold.
inline constexpr char kStandInByte = '?';

// A text that is valid UTF-8 and holds a character beyond ASCII, in code
// page 437: ASCII stays ASCII, every other character becomes its byte of
// the code page, or kStandInByte where the code page has no form for it. Any other
// text (plain ASCII, or bytes that are not UTF-8) is returned unchanged.
std::string CodePage437FromUtf8(std::string_view text);
// Whether the text is valid UTF-8 and holds a character beyond ASCII: the
// texts CodePage437FromUtf8 converts.
bool IsUtf8BeyondAscii(std::string_view text);

}  // namespace vortella
