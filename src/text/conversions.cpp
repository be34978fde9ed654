// The text operations: trimming, case, searching, cutting, joining.
#include "text/conversions.h"

#include "platform/numbered_error.h"

namespace vortella {

// Treats texts as plain bytes, with positions counted from 1 and 0 for not found. Results are
// returned by value and no state is shared, so calls may come in any order. Arguments a function
// rejects raise kIllegalFunctionCall before a result is built.
std::string TrimLeft(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
  std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Bytes outside a to z, accented letters included, stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

int FindText(std::string_view searched, std::string_view sought) {
  // Matters when both texts are empty: find would report offset 0, giving 1. An empty sought in a
  // non-empty text does give 1.
  if (searched.empty()) return 0;
  std::size_t at = searched.find(sought);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string SubText(std::string_view text, int start, int length) {
  if (start < 1 || length < 0) RaiseError(kIllegalFunctionCall);
  auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return std::string();
  return std::string(text.substr(from, static_cast<std::size_t>(length)));
}

int TextLength(std::string_view text) { return static_cast<int>(text.size()); }

std::string CharText(int code) {
  if (code < 0 || code > 255) RaiseError(kIllegalFunctionCall);
  return std::string(1, static_cast<char>(code));
}

int CharCode(std::string_view text) {
  if (text.empty()) RaiseError(kIllegalFunctionCall);
  // Through unsigned char, byte 0x82 gives 130 even where char is signed, so CharCode undoes
  // CharText.
  return static_cast<unsigned char>(text.front());
}

std::string JoinText(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength)) RaiseError(kIllegalFunctionCall);
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a).append(b);
  return joined;
}

bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

}  // namespace vortella
