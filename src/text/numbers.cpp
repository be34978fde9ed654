// Number conversions and the clock texts.
#include "text/numbers.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/numbered_error.h"

namespace vortella {
namespace {

// ---- Reading a number -------------------------------------------------------

// At most this many bytes take part in one scan.
constexpr std::size_t kScanLimit = 255;
// Decimal digits beyond this many significant ones only scale the value.
constexpr int kSignificantDigits = 18;
// An exponent larger than this in magnitude counts as this.
constexpr int kExponentLimit = 32767;
constexpr int kEnd = -1;

// A cursor over the bytes that take part in a scan.
struct Scan {
  std::string_view bytes;
  std::size_t at = 0;

  int Peek() const { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : kEnd; }
  void Next() { ++at; }
  // Inside a decimal number blanks, tabs, LF and CR are read as if absent.
  void SkipBlanks() {
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r')) ++at;
  }
};

int UpperLetter(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The value of c as a digit of the base, or -1.
int DigitValue(int c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base ? c - '0' : -1;
  if (base == 16) {
    c = UpperLetter(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

// Takes an optional "+" or "-"; true for "-".
bool TakeSign(Scan& scan) {
  int c = scan.Peek();
  if (c != '+' && c != '-') return false;
  scan.Next();
  return c == '-';
}

bool FitsInteger(double value) { return value >= -32768.0 && value <= 32767.0; }
bool FitsLong(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }

// &H (base 16), &O or & (base 8) whole numbers; text starts at the "&".
double BasedValue(std::string_view text) {
  int base = 8;
  std::size_t prefix = 1;
  if (text.size() > 1) {
    int letter = UpperLetter(static_cast<unsigned char>(text[1]));
    if (letter == 'H' || letter == 'O') {
      base = letter == 'H' ? 16 : 8;
      prefix = 2;
    }
  }
  Scan scan{text.substr(prefix, kScanLimit)};
  bool negative = TakeSign(scan);
  std::uint32_t digits = 0;  // more than 32 bits of digits wrap around
  bool any_digit = false;
  for (int d; (d = DigitValue(scan.Peek(), base)) >= 0; scan.Next()) {
    digits = digits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    any_digit = true;
  }
  int mark = scan.Peek();
  bool short_reading = digits <= 0xFFFF && mark != '&';
  double value = short_reading ? static_cast<std::int16_t>(digits) : static_cast<std::int32_t>(digits);
  if (negative && value != 0) value = -value;
  if (mark == '%' && !(any_digit && short_reading && FitsInteger(value))) RaiseError(kTypeMismatch);
  if (mark == '&' && !FitsLong(value)) RaiseError(kTypeMismatch);
  return value;
}

// The significant digits of a decimal number and the power of ten they
// are scaled by.
struct Mantissa {
  std::array<char, kSignificantDigits> digits{};
  int count = 0;
  int scale = 0;
  bool any_digit = false;
  bool point = false;
};

void ReadMantissa(Scan& scan, Mantissa& m) {
  for (;; scan.Next()) {
    scan.SkipBlanks();
    int c = scan.Peek();
    if (c == '.' && !m.point) {
      m.point = true;
      continue;
    }
    if (c < '0' || c > '9') return;
    m.any_digit = true;
    if (m.count == 0 && c == '0') {
      if (m.point) --m.scale;  // a leading zero is not significant
    } else if (m.count < kSignificantDigits) {
      m.digits[static_cast<std::size_t>(m.count++)] = static_cast<char>(c);
      if (m.point) --m.scale;
    } else if (!m.point) {
      ++m.scale;
    }
  }
}

// After an "E" or "D": an optional sign and the digits, clamped.
int ReadExponent(Scan& scan) {
  scan.SkipBlanks();
  bool negative = TakeSign(scan);
  int exponent = 0;
  for (;; scan.Next()) {
    scan.SkipBlanks();
    int c = scan.Peek();
    if (c < '0' || c > '9') break;
    exponent = exponent * 10 + (c - '0');
    if (exponent > kExponentLimit) exponent = kExponentLimit;
  }
  return negative ? -exponent : exponent;
}

// digits x 10^exponent, correctly rounded to a double. The text handed to
// strtod has no decimal point, so the locale plays no part.
double ScaledValue(const Mantissa& m, int exponent) {
  if (m.count == 0) return 0.0;
  std::array<char, kSignificantDigits + 16> text{};
  std::size_t at = 0;
  for (int i = 0; i < m.count; ++i) text[at++] = m.digits[static_cast<std::size_t>(i)];
  text[at++] = 'e';
  if (exponent < 0) text[at++] = '-';
  unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  std::array<char, 12> reversed{};
  std::size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) text[at++] = reversed[--n];
  double value = std::strtod(text.data(), nullptr);
  if (std::isinf(value)) RaiseError(kOverflow);
  return value;  // too small a magnitude has become 0 (or a denormal)
}

// Decimal numbers; text starts after the skipped leading blanks.
double DecimalValue(std::string_view text) {
  Scan scan{text.substr(0, kScanLimit)};
  scan.SkipBlanks();
  bool negative = TakeSign(scan);
  Mantissa m;
  ReadMantissa(scan, m);
  scan.SkipBlanks();
  int exponent = 0;
  bool exponent_letter = false;
  int letter = UpperLetter(scan.Peek());
  if (letter == 'E' || letter == 'D') {
    exponent_letter = true;
    scan.Next();
    exponent = ReadExponent(scan);
  }
  double value = ScaledValue(m, m.scale + exponent);
  if (negative && value != 0) value = -value;
  scan.SkipBlanks();
  bool plain_whole = !m.point && !exponent_letter;
  int mark = scan.Peek();
  if (mark == '%' && !(m.any_digit && plain_whole && FitsInteger(value))) RaiseError(kTypeMismatch);
  if (mark == '&' && !(plain_whole && FitsLong(value))) RaiseError(kTypeMismatch);
  return value;
}

// ---- Writing a number -------------------------------------------------------

// An unsigned whole number of up to 144 decimal digits in base-10^9 limbs,
// least significant first: enough for the exact value of any float scaled
// to a whole number.
struct WideNumber {
  static constexpr std::uint64_t kLimbBase = 1000000000;
  std::array<std::uint32_t, 16> limbs{};
  std::size_t size = 0;

  explicit WideNumber(std::uint32_t value) : size(1) { limbs[0] = value; }  // value below 10^9
  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < size; ++i) {
      std::uint64_t product = static_cast<std::uint64_t>(limbs[i]) * factor + carry;
      limbs[i] = static_cast<std::uint32_t>(product % kLimbBase);
      carry = product / kLimbBase;
    }
    while (carry != 0) {
      limbs[size++] = static_cast<std::uint32_t>(carry % kLimbBase);
      carry /= kLimbBase;
    }
  }
  void MultiplyByPower(std::uint32_t base, int power, std::uint32_t chunk_power, int chunk) {
    for (; power >= chunk; power -= chunk) MultiplyBy(chunk_power);
    for (; power > 0; --power) MultiplyBy(base);
  }
};

// The leading decimal digits of a positive finite value, truncated, and
// the power of ten of the first one: value = d.ddd... x 10^exponent.
struct LeadingDigits {
  std::array<char, 8> digits{};
  int exponent = 0;
};

LeadingDigits ExactLeadingDigits(float magnitude) {
  // magnitude = whole x 2^power exactly, with whole below 2^24, read off the
  // bits: a normal value has the hidden leading 1, a denormal has not.
  auto bits = std::bit_cast<std::uint32_t>(magnitude);
  auto biased = static_cast<int>(bits >> 23);
  std::uint32_t whole = bits & 0x7FFFFFu;
  int power = -149;
  if (biased != 0) {
    whole |= 0x800000u;
    power = biased - 150;
  }
  while (power < 0 && whole % 2 == 0) {
    whole /= 2;
    ++power;
  }
  // As a whole number: whole x 2^power, or whole x 5^-power / 10^-power.
  WideNumber number(whole);
  if (power >= 0) {
    number.MultiplyByPower(2, power, 1u << 29, 29);
  } else {
    number.MultiplyByPower(5, -power, 1220703125u, 13);  // 5^13
  }
  std::array<char, 16 * 9> text{};
  std::size_t length = 0;
  for (std::size_t i = number.size; i-- > 0;) {
    std::uint32_t limb = number.limbs[i];
    std::array<char, 9> block{};
    for (std::size_t k = 9; k-- > 0; limb /= 10) block[k] = static_cast<char>('0' + limb % 10);
    std::size_t from = 0;
    if (i + 1 == number.size) {
      while (from < 8 && block[from] == '0') ++from;  // no leading zeros
    }
    for (std::size_t k = from; k < 9; ++k) text[length++] = block[k];
  }
  LeadingDigits leading;
  for (std::size_t i = 0; i < leading.digits.size(); ++i) leading.digits[i] = i < length ? text[i] : '0';
  leading.exponent = static_cast<int>(length) - 1 + (power < 0 ? power : 0);
  return leading;
}

void AppendExponent(std::string& out, int exponent) {
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100) out += static_cast<char>('0' + magnitude / 100);
  out += static_cast<char>('0' + magnitude / 10 % 10);
  out += static_cast<char>('0' + magnitude % 10);
}

// ---- Clock texts ------------------------------------------------------------

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

double NumberValue(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsLeadingBlank(text[start])) ++start;
  text.remove_prefix(start);
  if (!text.empty() && text.front() == '&') return BasedValue(text);
  return DecimalValue(text);
}

float SingleValue(double value) {
  // Halfway between the largest single and the next power of two: from here
  // on the nearest single is infinite.
  constexpr double kOverflowFrom = 0x1.ffffffp127;
  if (std::fabs(value) >= kOverflowFrom) RaiseError(kOverflow);
  return static_cast<float>(value);
}

std::string NumberText(float value) {
  // The program's numbers are never infinite or NaN: storing one raises 6.
  if (!std::isfinite(value)) RaiseError(kOverflow);
  std::string out;
  out += value < 0 ? '-' : ' ';
  if (value == 0) {
    out += '0';
    return out;
  }
  LeadingDigits leading = ExactLeadingDigits(std::fabs(value));
  // Seven significant digits; a dropped part of one half or more rounds up.
  std::array<char, 7> d{};
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = leading.digits[i];
  int exponent = leading.exponent;
  if (leading.digits[7] >= '5') {
    std::size_t i = d.size();
    while (i > 0 && d[i - 1] == '9') d[--i] = '0';
    if (i == 0) {
      d[0] = '1';
      ++exponent;
    } else {
      ++d[i - 1];
    }
  }
  int n = 7;
  while (n > 1 && d[static_cast<std::size_t>(n - 1)] == '0') --n;
  int e = exponent - (n - 1);  // |value| = D x 10^e
  auto digit = [&d](int i) { return d[static_cast<std::size_t>(i)]; };
  if (e >= -7 && e <= 7 && n + e <= 7) {
    if (n + e > 0) {
      for (int i = 0; i < n + e; ++i) out += i < n ? digit(i) : '0';
      if (e < 0) {
        out += '.';
        for (int i = n + e; i < n; ++i) out += digit(i);
      }
    } else {
      out += '.';
      out.append(static_cast<std::size_t>(-(n + e)), '0');
      for (int i = 0; i < n; ++i) out += digit(i);
    }
    return out;
  }
  out += digit(0);
  if (n > 1) {
    out += '.';
    for (int i = 1; i < n; ++i) out += digit(i);
  }
  AppendExponent(out, exponent);
  return out;
}

std::string PrintedNumber(float value) { return NumberText(value) + ' '; }

std::int16_t IntegerValue(double value) {
  if (!(value > -40000.0 && value < 40000.0)) RaiseError(kOverflow);
  auto whole = static_cast<long>(value);  // toward zero
  double fraction = value - static_cast<double>(whole);  // exact in this range
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
  if (fraction < -0.5 || (fraction == -0.5 && whole % 2 != 0)) --whole;  // halves to even
  if (whole < -32768 || whole > 32767) RaiseError(kOverflow);
  return static_cast<std::int16_t>(whole);
}

std::string DateText(const LocalTime& now) {
  std::string out;
  AppendTwoDigits(out, now.month);
  out += '-';
  AppendTwoDigits(out, now.day);
  out += '-';
  AppendTwoDigits(out, now.year / 100);
  AppendTwoDigits(out, now.year);
  return out;
}

std::string TimeText(const LocalTime& now) {
  int hour = now.hour;
  int minute = now.minute;
  int second = now.second;
  // Rounded to the nearest second, except in the last half second of the
  // day: the date is read apart from the time, so the time stays 23:59:59.
  bool last_second = hour == 23 && minute == 59 && second == 59;
  if (now.hundredths >= 50 && !last_second && ++second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      ++hour;
    }
  }
  std::string out;
  AppendTwoDigits(out, hour);
  out += ':';
  AppendTwoDigits(out, minute);
  out += ':';
  AppendTwoDigits(out, second);
  return out;
}

}  // namespace vortella
