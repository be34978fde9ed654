// Number, date and time conversions. Numbers are single precision. Every
// operation is a pure function of its arguments and raises 5 (illegal
// argument), 6 (overflow) or 13 (type mismatch) as a NumberedError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace vortella {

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
// A number as it is written on a channel or the screen: NumberText and one
// blank.
std::string PrintedNumber(float value);
// Rounds to the nearest 16-bit integer, halves to even; 6 outside its range.
std::int16_t IntegerValue(double value);

// MM-DD-YYYY and HH:MM:SS (rounded to the nearest second) of a clock reading.
std::string DateText(const LocalTime& now);
std::string TimeText(const LocalTime& now);

}  // namespace vortella
