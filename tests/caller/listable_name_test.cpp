// A new caller's name as it is listed: zero bytes dropped, control bytes and
// the "@" of every @-code made "?", every other byte as read.
#include <gtest/gtest.h>

#include <string>

#include "caller/listable_name.h"
#include "e2e/drive_tree.h"

namespace vortella {
namespace {

using namespace std::string_literals;
using e2e::Escaped;

struct ListableCase {
  std::string read;
  std::string listed;
};

TEST(ListableName, DefusesControlBytesAndAtCodesAndKeepsTheRest) {
  const ListableCase cases[] = {
      // Zero bytes go; a name of zero bytes alone is no name.
      {"JOHN\0DOE"s, "JOHNDOE"},
      {"\0\0\0"s, ""},
      {""s, ""},
      // Every other control byte, and DEL, is a "?".
      {"Mal\x1aX", "Mal?X"},
      {"Eve\r\nX", "Eve??X"},
      {"\x01\x08\t\x0c\x17X\x1b[2J\x1f\x7f", "?????X?[2J??"},
      // An "@" that opens a code; the codes after one made "?" are found too.
      {"@HANGUP@", "?HANGUP@"},
      {"@QOFF@@DELAY:255@", "?QOFF??DELAY:255@"},
      {"@A@B@C@", "?A?B?C@"},
      {"@TYPE:C:\\BBS\\SECRET.TXT@", "?TYPE:C:\\BBS\\SECRET.TXT@"},
      {"x@PAUSE@ y", "x?PAUSE@ y"},
      {"@\x07@", "??@"},  // a control byte is no blank
      {"\0@X\0@"s, "?X@"},
      // Not an @-code: no byte, a blank, or no "@" after it.
      {"joe@home", "joe@home"},
      {"@Joe", "@Joe"},
      {"Joe @ Home @ Work", "Joe @ Home @ Work"},
      {"Joe@ Home@", "Joe@ Home@"},
      {"@@", "@@"},
      {"@@@", "@@@"},
      {"A@@B", "A@@B"},
      // Pipe and percent codes, code page 437 letters and 0xFF stay.
      {"O'Brien | Co", "O'Brien | Co"},
      {"50% Off", "50% Off"},
      {"|08%CL", "|08%CL"},
      {"\x99ric \x80\xa5\xfe\xff", "\x99ric \x80\xa5\xfe\xff"},
  };
  for (const ListableCase& c : cases) {
    EXPECT_EQ(Escaped(ListableName(c.read)), Escaped(c.listed)) << Escaped(c.read);
  }
}

}  // namespace
}  // namespace vortella
