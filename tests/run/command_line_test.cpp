#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"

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

struct DropArgumentCase {
  std::vector<std::string> arguments;
  std::vector<std::string> drop_paths;
  std::string command_line;  // of the arguments left
};

// /DROP= arguments leave the command line before it is captured, so their
// paths never select LastUserMode.
TEST(CommandLine, DropArgumentsAreTakenOutFirst) {
  const DropArgumentCase cases[] = {
      {{"/DROP=C:\\BBS\\NODE1\\DOOR32.SYS"}, {"C:\\BBS\\NODE1\\DOOR32.SYS"}, ""},
      {{"/drop=node1\\door.sys", ":o"}, {"node1\\door.sys"}, ":O"},
      {{"/Drop=c:old\\chain.txt"}, {"c:old\\chain.txt"}, ""},
      {{"/DROP="}, {""}, ""},
      {{"/DROP=A.SYS", "x", "/DROP=B.SYS"}, {"A.SYS", "B.SYS"}, "X"},
      {{"X/DROP=A.SYS", "/DROPA.SYS", " /DROP=A.SYS"}, {}, "X/DROP=A.SYS /DROPA.SYS  /DROP=A.SYS"},
      {{"a\rb", "/DROP=DOOR.SYS"}, {"DOOR.SYS"}, "A"},
  };
  for (const DropArgumentCase& c : cases) {
    std::vector<std::string> drop_paths;
    std::string command_line = CaptureCommandLine(TakeDropArguments(c.arguments, drop_paths));
    EXPECT_EQ(drop_paths, c.drop_paths) << c.arguments.front();
    EXPECT_EQ(command_line, c.command_line) << c.arguments.front();
  }
}

}  // namespace
}  // namespace vortella
