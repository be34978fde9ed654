// UTF-8 names in code page 437: every byte of the code page's upper half
// against the C library's own table of it, and the rules for what is
// converted and what is left as it is.
#include "text/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

#include "e2e/drive_tree.h"

namespace vortella {
namespace {

using namespace std::string_literals;
using e2e::Escaped;
using e2e::SameBytes;

// The byte in UTF-8 by the C library's code page 437 (iconv), which the
// program's table must agree with.
std::string Utf8OfByteByIconv(unsigned char byte) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP437";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = 1, out_left = sizeof out;
  EXPECT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
  iconv_close(converter);
  return std::string(out, sizeof out - out_left);
}

TEST(CodePage437, EveryByteOfTheUpperHalfComesBackFromItsUtf8) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string utf8 = Utf8OfByteByIconv(static_cast<unsigned char>(byte));
    EXPECT_TRUE(SameBytes(std::string(1, static_cast<char>(byte)), CodePage437FromUtf8(utf8)))
        << "byte " << byte << " from " << Escaped(utf8);
  }
}

struct ConversionCase {
  const char* name;
  std::string text;
  std::string converted;
};

TEST(CodePage437, ConvertsValidUtf8AndLeavesEverythingElse) {
  const ConversionCase cases[] = {
      {"empty", "", ""},
      {"ascii", "JOHN DOE ~!\x01", "JOHN DOE ~!\x01"},
      {"accents", "Jos\xc3\xa9 \xc3\x91" "and\xc3\xba", "Jos\x82 \xa5" "and\xa3"},
      {"box_drawing_and_greek", "\xe2\x96\x91\xe2\x95\x94\xce\xa3", "\xb0\xc9\xe4"},
      {"no_break_space_is_byte_ff", "A\xc2\xa0" "B", "A\xff" "B"},
      {"zero_byte_kept", "A\0\xc3\xa9"s, "A\0\x82"s},
      // Only the code page's own characters: no look-alikes.
      {"sharp_s_but_not_beta", "\xc3\x9f\xce\xb2", "\xe1?"},
      {"micro_sign_but_not_mu", "\xc2\xb5\xce\xbc", "\xe6?"},
      {"characters_without_a_form", "\xe6\x97\xa5\xe6\x9c\xac", "??"},
      {"four_byte_character_is_one_mark", "\xf0\x9f\x98\x80 OK", "? OK"},
      {"highest_character", "\xf4\x8f\xbf\xbf", "?"},
      // Not UTF-8: the board's bytes, every one of them.
      {"code_page_bytes", "Jos\x82 \xb0", "Jos\x82 \xb0"},
      {"valid_then_invalid", "\xc3\xa9\x82", "\xc3\xa9\x82"},
      {"stray_continuation", "\x80" "A", "\x80" "A"},
      {"cut_short", "A\xc3", "A\xc3"},
      {"cut_short_three", "\xe2\x96", "\xe2\x96"},
      {"bad_continuation", "\xc3\x28", "\xc3\x28"},
      {"overlong_two", "\xc0\xaf", "\xc0\xaf"},
      {"overlong_three", "\xe0\x80\xaf", "\xe0\x80\xaf"},
      {"overlong_four", "\xf0\x8f\xbf\xbf", "\xf0\x8f\xbf\xbf"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"beyond_10ffff", "\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},
      {"lead_f5", "\xf5\x80\x80\x80", "\xf5\x80\x80\x80"},
      {"byte_ff", "\xff", "\xff"},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_TRUE(SameBytes(c.converted, CodePage437FromUtf8(c.text))) << c.name;
  }
}

}  // namespace
}  // namespace vortella
