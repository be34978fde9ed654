// Text, number, date and time conversions. A text is a byte string of 0 to
// 32767 bytes with 1-based positions; numbers are single precision. Every
// operation is a pure function of its arguments and raises 5 (illegal
// argument), 6 (overflow) or 13 (type mismatch) as a NumberedError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace vortella {

inline constexpr int kMaxTextLength = 32767;

// Reads a number from the left of the text, stopping without error at the
// first byte that cannot continue it: decimal with exponent, &H and &O based
// forms, and the type marks # ! % &.
double NumberValue(std::string_view text);
// Stores a double in a single-precision variable: nearest value, 6 beyond
// the single-precision range.
float SingleValue(double value);
// The sign position (a blank or "-") and the digits, rounded to 7
// significant digits, in the plain or the exponent form.
std::string NumberText(float value);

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
// Rounds to the nearest 16-bit integer, halves to even; 6 outside its range.
std::int16_t IntegerValue(double value);

// MM-DD-YYYY and HH:MM:SS (rounded to the nearest second) of a clock reading.
std::string DateText(const LocalTime& now);
std::string TimeText(const LocalTime& now);

}  // namespace vortella
