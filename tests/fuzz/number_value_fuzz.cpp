// NumberValue over any text; when its value fits a single, NumberText of it.
// A numbered error (6 overflow, 13 type mismatch) is a normal outcome; a
// crash, a non-finite value or a malformed number text is not.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/numbered_error.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace {

using vortella::NumberedError;

void Check(bool holds) {
  if (!holds) std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The sign position, then digits with at most one point, then an optional
// E+dd or E-dd (three digits from 100).
bool IsNumberText(const std::string& text) {
  if (text.size() < 2 || (text[0] != ' ' && text[0] != '-')) return false;
  std::size_t at = 1;
  std::size_t digits = 0;
  bool point = false;
  for (; at < text.size() && (IsDigit(text[at]) || text[at] == '.'); ++at) {
    if (text[at] == '.') {
      if (point) return false;
      point = true;
    } else {
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (at == text.size()) return true;
  if (text[at] != 'E' || at + 1 >= text.size() || (text[at + 1] != '+' && text[at + 1] != '-')) return false;
  std::size_t exponent_digits = text.size() - at - 2;
  if (exponent_digits < 2 || exponent_digits > 3) return false;
  for (std::size_t i = at + 2; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

void CheckNumberText(float value) {
  std::string text = vortella::NumberText(value);
  Check(IsNumberText(text));
  Check((text[0] == '-') == (value < 0));
  // Seven significant digits: reading the text back lands within half a unit
  // of the seventh digit.
  double back = std::strtod(text.c_str(), nullptr);
  double exact = static_cast<double>(value);
  Check(std::fabs(back - exact) <= std::fabs(exact) * 5.000001e-7 || (exact == 0 && back == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  try {
    value = vortella::NumberValue(text);
  } catch (const NumberedError& error) {
    Check(error.number == vortella::kOverflow || error.number == vortella::kTypeMismatch);
    return 0;
  }
  Check(std::isfinite(value));
  float single = 0;
  try {
    single = vortella::SingleValue(value);
  } catch (const NumberedError& error) {
    Check(error.number == vortella::kOverflow);
    Check(std::fabs(value) > 3.4e38);
    return 0;
  }
  Check(std::isfinite(single));
  CheckNumberText(single);
  return 0;
}
