// The line on standard error shows the bytes of a path and of the system's
// text as one line of text: a UTF-8 character beyond ASCII as it is, and
// every other byte that is not printable ASCII as \xNN: a control byte, a C1
// control (U+0080 to U+009F, NEL among them), and every byte of what is not
// UTF-8 (an overlong form, a surrogate, past U+10FFFF, cut short). A DOS
// path's bytes are code page 437: each above ASCII is \xNN.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/memory_host.h"
#include "platform/numbered_error.h"
#include "record/stop_line.h"

namespace vortella {
namespace {

struct ShownCase {
  const char* name;
  std::string host_path;
  std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class StopLineBytes : public ::testing::TestWithParam<ShownCase> {};

TEST_P(StopLineBytes, HostPathIsOneLineOfText) {
  MemoryHost host;
  EXPECT_EQ(FileDescription(host, "C:\\N\x99\x01", GetParam().host_path), "C:\\N\\x99\\x01 (" + GetParam().shown + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, StopLineBytes,
    ::testing::Values(ShownCase{"ascii", "/srv/bbs/TXT", "/srv/bbs/TXT"},
                      ShownCase{"control_bytes", "/a\x1b[2J\x7f\n", "/a\\x1b[2J\\x7f\\x0a"},
                      ShownCase{"two_three_and_four_bytes", "/\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
                                "/\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
                      ShownCase{"c1_controls", "/\xc2\x85\xc2\x9b\xc2\xa0", "/\\xc2\\x85\\xc2\\x9b\xc2\xa0"},
                      ShownCase{"overlong", "/\xc0\xaf\xe0\x80\x9b\xf0\x8f\xbf\xbf",
                                "/\\xc0\\xaf\\xe0\\x80\\x9b\\xf0\\x8f\\xbf\\xbf"},
                      ShownCase{"surrogate", "/\xed\xa0\x80\xed\x9f\xbf", "/\\xed\\xa0\\x80\xed\x9f\xbf"},
                      ShownCase{"past_the_last_character", "/\xf4\x90\x80\x80", "/\\xf4\\x90\\x80\\x80"},
                      ShownCase{"cut_short", "/\xe2\x82", "/\\xe2\\x82"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella
