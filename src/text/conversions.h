// Text conversions. A text is a byte string of 0 to 32767 bytes with 1-based
// positions. Every operation is a pure function of its arguments and raises
// 5 (illegal argument), 6 (overflow) or 13 (type mismatch) as a
// NumberedError.
#pragma once

#include <string>
#include <string_view>

namespace vortella {

inline constexpr int kMaxTextLength = 32767;

std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);
int FindText(std::string_view searched, std::string_view sought);
std::string SubText(std::string_view text, int start, int length);
int TextLength(std::string_view text);
std::string CharText(int code);
int CharCode(std::string_view text);
std::string JoinText(std::string_view a, std::string_view b);
bool TextEquals(std::string_view a, std::string_view b);

}  // namespace vortella
