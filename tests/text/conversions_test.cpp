// The text, number, date and time conversions.
#include "text/conversions.h"
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/numbered_error.h"
#include "errors/raised_error.h"

namespace vortella {
namespace {

using namespace std::string_view_literals;

// The bytes of a text with the unprintable ones as \xNN, for failure output.
std::string Shown(std::string_view text) {
  // The quotes make leading and trailing blanks visible in a failure message. A backslash is
  // escaped as well, so a \x in the output stands for an escaped byte and not for two characters
  // of the text.
  std::string out = "\"";
  // Reading the bytes as unsigned keeps 0x80 and above positive. A negative char would be widened
  // to int with its sign, and %02X would then print FFFFFFE4 instead of E4.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// ---- NumberValue ------------------------------------------------------------

struct ValueCase {
  // A view with its own length, so that the sv literals in the tables can hold NUL bytes. A plain
  // literal turned into a view would end at the first NUL.
  std::string_view text;
  double value;
};

TEST(NumberValue, ReadsDecimalNumbers) {
  // An octal escape takes at most three digits, so "1\0002" is the three bytes 1, NUL and 2, and
  // the NUL ends the number. An exponent letter without digits after it is dropped and the number
  // before it stands, as in "12E+". In "1.5E3.7" the second point ends the exponent, which leaves
  // 1.5 * 1000.
  const ValueCase cases[] = {
      {""sv, 0},
      {"7"sv, 7},
      {" 7"sv, 7},
      {" \t\n7"sv, 7},
      {"\r7"sv, 7},  // CR is skipped inside a decimal number, also before it
      {"x"sv, 0},
      {"abc"sv, 0},
      {"12 ;comment"sv, 12},
      {"1 0"sv, 10},
      {"1\t2\r3\n4"sv, 1234},
      {"-3"sv, -3},
      {"+3"sv, 3},
      {"- 5"sv, -5},
      {"--5"sv, 0},
      {"+-5"sv, 0},
      {"1+2"sv, 1},  // a sign without a letter does not start an exponent
      {"1-2"sv, 1},
      {"007"sv, 7},
      {".5"sv, 0.5},
      {"5."sv, 5},
      {"1.2.3"sv, 1.2},
      {"1,5"sv, 1},
      {"1\0002"sv, 1},
      {"0.000123"sv, 0.000123},
      {"12345.678"sv, 12345.678},
      {"1E2"sv, 100},
      {"1e2"sv, 100},
      {"1D2"sv, 100},
      {"1d2"sv, 100},
      {"1 E 2"sv, 100},
      {"2E-1"sv, 0.2},
      {"1E - 2"sv, 0.01},
      {"1E+2"sv, 100},
      {"12E"sv, 12},
      {"12EX"sv, 12},
      {"12E+"sv, 12},
      {"12F2"sv, 12},
      {"1.5E3.7"sv, 1500},
      {"1.7976931348623157E308"sv, DBL_MAX},
      {"4.9406564584124654E-324"sv, 0x1p-1074},  // the smallest denormal
      {"1E-400"sv, 0},
      {"-1E-400"sv, 0},
      {"0E999"sv, 0},
      {"1E-99999999999999999999"sv, 0},  // exponents are clamped, not overflowed
      {"10.5#"sv, 10.5},
      {"10.5!"sv, 10.5},
      {"1E2#"sv, 100},
      {"10%"sv, 10},
      {"10 %"sv, 10},
      {"5%%"sv, 5},
      {"0%"sv, 0},
      {"32767%"sv, 32767},
      {"-32768%"sv, -32768},
      {"2147483647&"sv, 2147483647},
      {"-2147483648&"sv, -2147483648.0},
      {"-&"sv, 0},
      {"1.5x%"sv, 1.5},  // x ends the number, so the % is not a type mark
      {"\r&H1F"sv, 0},   // only blanks, tabs and LF come before a based form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    // The comparison is exact, without a tolerance, so the conversion has to hit the same double
    // as the compiler's literal. It can't see the sign of a zero, because -0.0 == 0.0;
    // ZeroIsNeverNegative covers that.
    EXPECT_EQ(NumberValue(c.text), c.value);
  }
}

TEST(NumberValue, ReadsBasedNumbers) {
  // Values up to FFFF are read as signed 16-bit numbers, so &HFFFF is 65535 - 65536 = -1, and the
  // octal &177777 gives the same. A closing & keeps 65535, while # and % do not. From &H10000 on
  // the number is signed 32-bit. The sign is applied after this wrap: &H-FFFF is -(-1) = 1. In
  // &H1FE2 the E is a digit, not an exponent.
  const ValueCase cases[] = {
      {"&H1F"sv, 31},
      {"&h1f"sv, 31},
      {" &H1F"sv, 31},
      {"&HFFFF"sv, -1},
      {"&HFFFF&"sv, 65535},
      {"&HFFFF#"sv, -1},
      {"&HFFFF%"sv, -1},
      {"&H7FFF"sv, 32767},
      {"&H8000"sv, -32768},
      {"&H8000&"sv, 32768},
      {"&H10000"sv, 65536},
      {"&H7FFFFFFF"sv, 2147483647},
      {"&H80000000"sv, -2147483648.0},
      {"&HFFFFFFFF"sv, -1},
      {"&H1FE2"sv, 0x1FE2},
      {"&H1F.5"sv, 31},
      {"&HG"sv, 0},
      {"&H"sv, 0},
      {"&H 1F"sv, 0},
      {"&H-1F"sv, -31},
      {"&H+1F"sv, 31},
      {"&H-FFFF"sv, 1},
      {"&17"sv, 15},
      {"&O17"sv, 15},
      {"&o17"sv, 15},
      {"&18"sv, 1},
      {"&O8"sv, 0},
      {"&-17"sv, -15},
      {"&177777"sv, -1},
      {"&"sv, 0},
      {"&&"sv, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(NumberValue(c.text), c.value);
  }
}

TEST(NumberValue, OneByteTexts) {
  for (char digit = '0'; digit <= '9'; ++digit) {
    EXPECT_EQ(NumberValue(std::string(1, digit)), digit - '0');
  }
  // The sv suffix matters for "\0": it makes a text of one NUL byte, where a plain literal would
  // give an empty view and test something else.
  for (std::string_view text : {"-"sv, "+"sv, "."sv, "E"sv, "D"sv, "#"sv, "!"sv, "&"sv, " "sv, "\0"sv, "\xE4"sv}) {
    SCOPED_TRACE(Shown(text));
    EXPECT_EQ(NumberValue(text), 0);
  }
  // The percent sign is the one-byte text that fails instead of giving 0, since it is a type mark
  // with no number before it. A lone & gives 0 because it opens a based form.
  EXPECT_EQ(RaisedError([] { NumberValue("%"); }), kTypeMismatch);
}

TEST(NumberValue, ZeroIsNeverNegative) {
  for (std::string_view text : {"-0"sv, "-"sv, "-.0"sv, "-0E5"sv, "-1E-400"sv, "&H-0"sv, "-0&"sv}) {
    SCOPED_TRACE(Shown(text));
    // EXPECT_EQ with 0 would also accept -0.0, so the sign bit is tested directly. "-1E-400" gets
    // here by underflow, the others by a sign before a zero or before no digits.
    EXPECT_FALSE(std::signbit(NumberValue(text)));
  }
}

TEST(NumberValue, TakesEighteenSignificantDigits) {
  // 2^53 + 1 followed by more digits: all of them put the value above the
  // halfway point between two doubles, the first 18 put it exactly on it,
  // and the tie goes to the even neighbour.
  EXPECT_EQ(NumberValue("9007199254740993.0001"), 9007199254740992.0);
  // The 18 digits here are 900719925474099301, so the final 1 still counts and lifts the value
  // above the tie. In the line before, the 1 is the 20th digit and is lost.
  EXPECT_EQ(NumberValue("9007199254740993.01"), 9007199254740994.0);
  // Digits beyond the 18th before the point still scale the value.
  EXPECT_EQ(NumberValue("1234567890123456789012"), 1.23456789012345678e21);
  // Zeros before the first nonzero digit do not use up the 18 digits; otherwise the 123 behind
  // them would be cut off and the result would be 0.
  EXPECT_EQ(NumberValue("0.00000000000000000000123"), 1.23e-21);
}

TEST(NumberValue, RaisesErrors) {
  // An error of 0 means that the text converts without raising. A type mark checks both form and
  // range: a point or an exponent fails even when the value is whole, as in "5.%" and "1E2%".
  // "&H-8000%" fails because 8000 is first read as -32768 and the sign then turns it into 32768,
  // one more than a % number can hold.
  const struct {
    std::string_view text;
    int error;
  } cases[] = {
      {"1E999"sv, kOverflow},
      {"-1E999"sv, kOverflow},
      {"1.8E308"sv, kOverflow},
      {"1E99999999999999999999"sv, kOverflow},
      {"1E999%"sv, kOverflow},  // the value fails before its type mark
      {"%"sv, kTypeMismatch},
      {" %"sv, kTypeMismatch},
      {"-%"sv, kTypeMismatch},
      {".%"sv, kTypeMismatch},
      {"10.5%"sv, kTypeMismatch},
      {"5.%"sv, kTypeMismatch},
      {"1E2%"sv, kTypeMismatch},
      {"1E%"sv, kTypeMismatch},
      {"32768%"sv, kTypeMismatch},
      {"-32769%"sv, kTypeMismatch},
      {"1.5&"sv, kTypeMismatch},
      {"1E2&"sv, kTypeMismatch},
      {".&"sv, kTypeMismatch},
      {"2147483648&"sv, kTypeMismatch},
      {"-2147483649&"sv, kTypeMismatch},
      {"&%"sv, kTypeMismatch},
      {"&H%"sv, kTypeMismatch},
      {"&H10000%"sv, kTypeMismatch},
      {"&HFFFF&%"sv, 0},  // the & is the type mark; what follows is not read
      {"&H-8000%"sv, kTypeMismatch},
      {"&H-80000000&"sv, kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(RaisedError([&] { NumberValue(c.text); }), c.error);
  }
}

// head, then count bytes fill, then tail.
std::string Padded(std::string_view head, std::size_t count, char fill, std::string_view tail) {
  // The count applies to the fill alone, so the limit tests have to add the lengths of head and
  // tail themselves to find where byte 255 falls.
  std::string text(head);
  text.append(count, fill).append(tail);
  return text;
}

TEST(NumberValue, ScansAtMost255Bytes) {
  // The 255 bytes counted from the first byte after the leading blanks.
  EXPECT_EQ(NumberValue(Padded("", 254, '0', "12")), 1);
  // 253 zeros and "12" make exactly 255 bytes, so both digits are read. With 254 zeros the 2 is
  // byte 256 and the result is 1.
  EXPECT_EQ(NumberValue(Padded("", 253, '0', "12")), 12);
  EXPECT_EQ(NumberValue(Padded(" \t\n", 254, '0', "12")), 1);
  // Skipped blanks inside the number count.
  EXPECT_EQ(NumberValue(Padded("1", 253, ' ', "23")), 12);
  // In the based form they are counted after the prefix.
  EXPECT_EQ(NumberValue(Padded("&H", 254, '0', "12")), 1);
  // The prefix is left out of the count here too, whether it is & or &H: the 1 is byte 255 after
  // it and the 2 is lost.
  EXPECT_EQ(NumberValue(Padded("&", 254, '0', "12")), 1);
  // A type mark beyond the limit is not seen.
  EXPECT_EQ(NumberValue(Padded("1.5", 252, ' ', "%")), 1.5);
  // 3 + 251 bytes put the % at position 255, where it is seen and rejects the fraction. One more
  // blank, as in the line before, moves it out of reach and 1.5 comes back.
  EXPECT_EQ(RaisedError([] { NumberValue(Padded("1.5", 251, ' ', "%")); }), kTypeMismatch);
  // The % is byte 256 after the prefix. If it were read, 65536 would be a type mismatch.
  EXPECT_EQ(NumberValue(Padded("&H", 250, '0', "10000%")), 65536);
  // With 251 zeros the & falls just outside the limit, so FFFF wraps to -1. With 250 zeros, in the
  // next line, it is byte 255 and keeps the value at 65535.
  EXPECT_EQ(NumberValue(Padded("&H", 251, '0', "FFFF&")), -1);
  EXPECT_EQ(NumberValue(Padded("&H", 250, '0', "FFFF&")), 65535);
}

// ---- SingleValue ------------------------------------------------------------

TEST(SingleValue, RoundsToTheNearestSingle) {
  // Singles just above 1 are 2^-23 apart, so 1 + 2^-24 lies exactly halfway between two of them.
  // Adding 2^-40 is enough to break the tie upward.
  const struct {
    double value;
    float single;
  } cases[] = {
      {0, 0},
      {0.1, 0.1f},
      {-2.5, -2.5f},
      {1 + 0x1p-24, 1},                        // a tie goes to the even neighbour
      {1 + 3 * 0x1p-24, 1 + 0x1p-22f},         // ... here upward
      {1 + 0x1p-24 + 0x1p-40, 1 + 0x1p-23f},   // above the tie
      {0x1.fffffefffffffp127, FLT_MAX},        // just below the overflow point
      {-0x1.fffffefffffffp127, -FLT_MAX},
      {1e-50, 0},                              // too small: 0 without error
      {1e-45, 0x1p-149f},                      // the smallest denormal single
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SingleValue(c.value), c.single);
  }
}

TEST(SingleValue, RaisesOverflowBeyondTheSingleRange) {
  // 0x1.ffffffp127 is the exact midpoint between FLT_MAX and 2^128. The tie would go to the even
  // side, 2^128, which a single can't hold, so overflow begins at this value and not just above
  // it. HUGE_VAL is infinity and raises the error instead of passing through as an infinite
  // single.
  for (double value : {1e100, -1e100, 0x1.ffffffp127, -0x1.ffffffp127, 1e39, DBL_MAX, HUGE_VAL}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RaisedError([&] { SingleValue(value); }), kOverflow);
  }
}

// ---- NumberText -------------------------------------------------------------

TEST(NumberText, WritesTheSignAndSevenSignificantDigits) {
  // The plain form is used as long as seven digits before the point or seven places after it are
  // enough: 1.2e-6f fits as .0000012, but 1.5e-7f would need eight places and gets an exponent.
  // 3e-40f is a denormal with fewer significant bits, so the stored value itself differs from
  // 3E-40 in the seventh digit.
  const struct {
    float value;
    std::string_view text;
  } cases[] = {
      {31, " 31"},
      {0, " 0"},
      {-0.0f, " 0"},
      {-2, "-2"},
      {10.5f, " 10.5"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {100, " 100"},
      {1234567, " 1234567"},
      {9999999, " 9999999"},
      {1000000, " 1000000"},
      {12345678, " 1.234568E+07"},
      {12345670, " 1.234567E+07"},
      {10000000, " 1E+07"},
      {-10000000, "-1E+07"},
      {1e-7f, " .0000001"},
      {1.2e-6f, " .0000012"},
      {1.5e-7f, " 1.5E-07"},
      {-1.5e-7f, "-1.5E-07"},
      {1.23e-8f, " 1.23E-08"},
      {0.1f, " .1"},
      {0.01f, " .01"},  // 0.00999999977...: the carry runs through all nines
      {1e-6f, " .000001"},
      {1e11f, " 1E+11"},
      {1.0f / 3, " .3333333"},
      {2.0f / 3, " .6666667"},
      {123.4567f, " 123.4567"},
      {1234566.5f, " 1234567"},  // a half rounds up, not to even
      {1234567.5f, " 1234568"},
      {-1234566.5f, "-1234567"},
      {16777215, " 1.677722E+07"},
      {FLT_MAX, " 3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {0x1p-149f, " 1.401298E-45"},  // the smallest denormal
      {0x1.fffffcp-127f, " 1.175494E-38"},  // the largest denormal
      {3e-40f, " 2.999998E-40"},
      {12.5f, " 12.5"},
      {50, " 50"},
      {37, " 37"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(NumberText(c.value), c.text);
  }
}

TEST(NumberText, WritesEveryIntegerWithoutPointOrExponent) {
  for (int value = -32768; value <= 32767; ++value) {
    // std::to_string writes the minus sign itself; the other numbers get a blank in the place of
    // the sign.
    std::string expected = value < 0 ? "" : " ";
    expected += std::to_string(value);
    // ASSERT stops at the first mismatch, where EXPECT could report up to 65536 of them. The cast
    // loses nothing, since a float holds integers of this size exactly.
    ASSERT_EQ(NumberText(static_cast<float>(value)), expected);
  }
}

// ---- IntegerValue -----------------------------------------------------------

TEST(IntegerValue, RoundsHalvesToEven) {
  // The range applies to the rounded value: -32768.5 lies below the smallest integer, yet its tie
  // goes to the even -32768 and is accepted.
  const struct {
    double value;
    int integer;
  } cases[] = {
      {2.5, 2},         {3.5, 4},        {-2.5, -2},       {-3.5, -4},     {0.5, 0},
      {1.5, 2},         {2.4, 2},        {2.6, 3},         {-0.4, 0},      {-0.6, -1},
      {0, 0},           {7, 7},          {32767.4, 32767}, {32766.5, 32766}, {-32768.5, -32768},
      {-32768, -32768}, {12.5, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IntegerValue(c.value), c.integer);
  }
}

TEST(IntegerValue, RaisesOverflowOutsideTheIntegerRange) {
  // 32767.5 is a tie that goes to the even 32768 and so overflows, while -32768.6 rounds to
  // -32769. NaN compares false with both bounds, so a check that only asks whether the value is
  // below the one or above the other would let it through.
  for (double value : {40000.0, -40000.0, 32767.5, 32768.0, -32768.6, -32769.0, 1e10, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RaisedError([&] { IntegerValue(value); }), kOverflow);
  }
}

// ---- DateText and TimeText --------------------------------------------------

LocalTime At(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  // The braces fill the members by position, so this order must match the declaration of
  // LocalTime. Swapped members of the same type would still compile and give wrong dates.
  return LocalTime{year, month, day, hour, minute, second, hundredths};
}

TEST(DateText, WritesMonthDayYear) {
  EXPECT_EQ(DateText(At(1996, 3, 5, 22, 17, 5, 0)), "03-05-1996");
  EXPECT_EQ(DateText(At(1980, 1, 1, 0, 0, 0, 0)), "01-01-1980");
  // At 99 hundredths before midnight the date does not round up to the next year. TimeText has to
  // stay at 23:59:59 for the same moment, or the two texts would not fit together.
  EXPECT_EQ(DateText(At(2099, 12, 31, 23, 59, 59, 99)), "12-31-2099");
  EXPECT_EQ(DateText(At(2005, 10, 9, 12, 0, 0, 0)), "10-09-2005");
}

TEST(TimeText, RoundsToTheNearestSecond) {
  // From 50 hundredths on, a second is added and carried through minutes and hours: 9:59:59.70
  // becomes 10:00:00. Only at the end of the day is the carry held back, so 24:00:00 or a jump to
  // 00:00:00 can't appear.
  const struct {
    int hour, minute, second, hundredths;
    std::string_view text;
  } cases[] = {
      {9, 7, 3, 49, "09:07:03"},
      {9, 7, 3, 50, "09:07:04"},
      {9, 59, 59, 70, "10:00:00"},
      {0, 0, 0, 0, "00:00:00"},
      {12, 34, 59, 50, "12:35:00"},
      {13, 5, 9, 99, "13:05:10"},
      {22, 59, 59, 50, "23:00:00"},
      {23, 58, 59, 50, "23:59:00"},
      {23, 59, 58, 50, "23:59:59"},
      {23, 59, 59, 49, "23:59:59"},
      // The last half second of the day stays in that day.
      {23, 59, 59, 50, "23:59:59"},
      {23, 59, 59, 99, "23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ':' << c.minute << ':' << c.second << '.' << c.hundredths);
    EXPECT_EQ(TimeText(At(1996, 3, 14, c.hour, c.minute, c.second, c.hundredths)), c.text);
  }
}

// ---- The text operations ----------------------------------------------------

TEST(Trim, RemovesOnlyBlanks) {
  // Only the byte 0x20 is trimmed. A tab, NUL, CR, LF or 0xA0 stays and also shields the blanks
  // behind it: "\n x" keeps its blank on the left because the LF comes first.
  const struct {
    std::string_view text, left, right;
  } cases[] = {
      {"  a b  "sv, "a b  "sv, "  a b"sv},
      {""sv, ""sv, ""sv},
      {"   "sv, ""sv, ""sv},
      {"\t a\t"sv, "\t a\t"sv, "\t a\t"sv},
      {" \0 "sv, "\0 "sv, " \0"sv},
      {" \r\n"sv, "\r\n"sv, " \r\n"sv},
      {"\n x"sv, "\n x"sv, "\n x"sv},
      {" \xA0"sv, "\xA0"sv, " \xA0"sv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(TrimLeft(c.text), c.left);
    EXPECT_EQ(TrimRight(c.text), c.right);
  }
}

TEST(UpperCase, ChangesOnlyAsciiLowerCaseLetters) {
  EXPECT_EQ(UpperCase("abc:o"), "ABC:O");
  EXPECT_EQ(UpperCase(""), "");
  std::string all;
  std::string expected;
  // The counter is an int because a one-byte type would wrap before reaching 256 and the loop
  // would never end. Running through every byte value also shows that those from 128 up stay as
  // they are.
  for (int code = 0; code < 256; ++code) {
    all += static_cast<char>(code);
    expected += static_cast<char>(code >= 'a' && code <= 'z' ? code - 32 : code);
  }
  EXPECT_EQ(UpperCase(all), expected);
}

TEST(FindText, GivesTheFirstPositionOrZero) {
  // Positions count from 1, which leaves 0 free for "not found". An empty sought text is found at
  // 1, except in an empty text, where the result is 0. A NUL is compared like other bytes and does
  // not end either text.
  const struct {
    std::string_view searched, sought;
    int position;
  } cases[] = {
      {"C:OLD"sv, ":O"sv, 2},
      {"abc"sv, "B"sv, 0},
      {"abc"sv, ""sv, 1},
      {""sv, ""sv, 0},
      {""sv, "a"sv, 0},
      {"ab"sv, "abc"sv, 0},
      {"abcabc"sv, "ca"sv, 3},
      {"abcabc"sv, "bc"sv, 2},
      {"abc"sv, "abc"sv, 1},
      {"a;b;c"sv, ";"sv, 2},
      {"a\0b"sv, "\0b"sv, 2},
      {"a\0b"sv, "\0c"sv, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.searched) + " for " + Shown(c.sought));
    EXPECT_EQ(FindText(c.searched, c.sought), c.position);
  }
}

TEST(SubText, CutsAtTheEnd) {
  // The start counts from 1. A length that runs past the end is cut, so 4 for 10 in "ABCDE" gives
  // "DE", and a start behind the last byte gives an empty text rather than an error.
  const struct {
    std::string_view text;
    int start, length;
    std::string_view result;
  } cases[] = {
      {"ABCDE"sv, 2, 3, "BCD"sv}, {"ABCDE"sv, 4, 10, "DE"sv}, {"ABCDE"sv, 6, 1, ""sv},
      {"ABCDE"sv, 1, 0, ""sv},    {"ABCDE"sv, 5, 1, "E"sv},   {"ABCDE"sv, 1, 32767, "ABCDE"sv},
      {"ABCDE"sv, 32767, 1, ""sv}, {""sv, 1, 1, ""sv},        {"A\0B"sv, 2, 1, "\0"sv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text) + " from " + std::to_string(c.start) + " for " + std::to_string(c.length));
    EXPECT_EQ(SubText(c.text, c.start, c.length), c.result);
  }
}

TEST(SubText, RaisesIllegalArgument) {
  // The arguments are checked even when the text is empty and there is nothing to cut. A length of
  // 0 is allowed, but -1 is not, and neither is a start below 1.
  const struct {
    std::string_view text;
    int start, length;
  } cases[] = {
      {"ABCDE"sv, 0, 1}, {"ABCDE"sv, 1, -1}, {""sv, 0, 1}, {"ABCDE"sv, -1, 1}, {""sv, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text) + " from " + std::to_string(c.start) + " for " + std::to_string(c.length));
    EXPECT_EQ(RaisedError([&] { SubText(c.text, c.start, c.length); }), kIllegalFunctionCall);
  }
}

TEST(TextLength, CountsEveryByte) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("a\0 \r"sv), 4);
  EXPECT_EQ(TextLength(std::string(kMaxTextLength, 'x')), kMaxTextLength);
}

TEST(CharText, MakesOneByte) {
  EXPECT_EQ(CharText(0), "\0"sv);
  // Confirms that code 0 gives a text holding one NUL byte and not an empty text.
  EXPECT_EQ(TextLength(CharText(0)), 1);
  EXPECT_EQ(CharText(65), "A");
  EXPECT_EQ(CharText(255), "\xFF");
  EXPECT_EQ(RaisedError([] { CharText(256); }), kIllegalFunctionCall);
  EXPECT_EQ(RaisedError([] { CharText(-1); }), kIllegalFunctionCall);
}

TEST(CharCode, GivesTheFirstByte) {
  EXPECT_EQ(CharCode("AB"), 65);
  EXPECT_EQ(CharCode("\0"sv), 0);
  // Codes run from 0 to 255, so the byte must be read as unsigned; through a signed char 0xFF
  // would come out as -1.
  EXPECT_EQ(CharCode("\xFF"), 255);
  EXPECT_EQ(CharCode("\x80"), 128);
  // An empty text has no first byte. It raises an error instead of giving 0, which is already the
  // code of a NUL.
  EXPECT_EQ(RaisedError([] { CharCode(""); }), kIllegalFunctionCall);
}

TEST(JoinText, JoinsUpToTheLongestText) {
  EXPECT_EQ(JoinText("ab", "cd"), "abcd");
  EXPECT_EQ(JoinText("", ""), "");
  EXPECT_EQ(JoinText("a\0"sv, "\0b"sv), "a\0\0b"sv);
  const std::string half(16384, 'x');
  // 16384 + 16383 = 32767 is the longest result allowed; one byte more, as with two halves, raises
  // the error.
  EXPECT_EQ(JoinText(half, std::string(16383, 'y')).size(), 32767u);
  EXPECT_EQ(RaisedError([&] { JoinText(half, half); }), kIllegalFunctionCall);
  // The limit holds for the result even when nothing is appended, so a left text that is already
  // too long is not passed through.
  EXPECT_EQ(RaisedError([] { JoinText(std::string(32768, 'x'), ""); }), kIllegalFunctionCall);
}

TEST(TextEquals, ComparesBytesExactly) {
  EXPECT_TRUE(TextEquals("ABC", "ABC"));
  EXPECT_TRUE(TextEquals("", ""));
  // The shorter text is not padded with blanks before comparing, so a trailing blank makes a
  // difference, as does a trailing NUL in the last case.
  EXPECT_FALSE(TextEquals("ABC", "ABC "));
  EXPECT_FALSE(TextEquals("abc", "ABC"));
  EXPECT_FALSE(TextEquals("a\0b"sv, "a\0c"sv));
  EXPECT_FALSE(TextEquals("a"sv, "a\0"sv));
}

}  // namespace
}  // namespace vortella
