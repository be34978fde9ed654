// Number conversions and the clock texts.
// (placeholder until the number rules land)
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "errors/numbered_error.h"
#include "text/conversions.h"

namespace vortella {

double NumberValue(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

float SingleValue(double value) {
  auto single = static_cast<float>(value);
  if (std::isinf(single)) RaiseError(kOverflow);
  return single;
}

std::string NumberText(float value) {
  char out[64];
  std::snprintf(out, sizeof out, value < 0 ? "%g" : " %g", static_cast<double>(value));
  return out;
}

std::int16_t IntegerValue(double value) {
  double rounded = std::nearbyint(value);
  if (rounded < -32768 || rounded > 32767) RaiseError(kOverflow);
  return static_cast<std::int16_t>(rounded);
}

std::string DateText(const LocalTime& now) {
  char out[16];
  std::snprintf(out, sizeof out, "%02d-%02d-%04d", now.month, now.day, now.year);
  return out;
}

std::string TimeText(const LocalTime& now) {
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return out;
}

}  // namespace vortella
