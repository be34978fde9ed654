#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"

namespace vortella {
namespace {

struct CommandLineCase {
  std::vector<std::string> arguments;
  std::string expected;
};

TEST(CommandLine, IsTheUpperCasedDosCommandTail) {
  const CommandLineCase cases[] = {
      {{}, ""},
      {{":o"}, ":O"},
      {{"x:o", "second"}, "X:O SECOND"},
      {{"  lead"}, "LEAD"},             // leading blanks go
      {{"trail  "}, "TRAIL  "},         // trailing blanks stay
      {{"", "a"}, "A"},                 // an empty argument still adds its blank
      {{"ab\rcd", "ef"}, "AB"},         // a CR ends the tail
      {{"\xe4z"}, "\xe4Z"},             // only a to z change
      {{"\tx"}, "\tX"},                 // only blanks are dropped
  };
  for (const CommandLineCase& c : cases) {
    EXPECT_EQ(CaptureCommandLine(c.arguments), c.expected) << "argument count " << c.arguments.size();
  }
}

}  // namespace
}  // namespace vortella
