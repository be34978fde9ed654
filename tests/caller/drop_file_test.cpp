// Drop files: the line rules, the name each format gives, the formats by
// file name, and reading no further into the file than the name needs.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "caller/drop_lines.h"
#include "caller/name_parsers.h"
#include "caller/source.h"
#include "e2e/drive_tree.h"
#include "errors/raised_error.h"
#include "platform/memory_host.h"
#include "text/channels.h"

namespace vortella {
namespace {

using namespace std::string_literals;
using e2e::Escaped;
using e2e::SameBytes;

std::string Shown(const std::vector<std::string>& lines) {
  std::string shown;
  for (const std::string& line : lines) shown.append("[").append(Escaped(line)).append("]");
  return shown;
}

struct SplitCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(DropLines, EndAtCrLfLfOrCrAndAtACtrlZ) {
  const SplitCase cases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},  // a last line without a line end counts
      {"\r\n", {""}},
      {"A\n\rB", {"A", "", "B"}},  // LF CR is two line ends
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\n\n\nB", {"A", "", "", "B"}},
      {"A\r\nB\x1a" "C\r\nD\r\n", {"A", "B"}},
      {"A\r\x1a\nB", {"A"}},
      {"\x1a" "A", {}},
      {"A\0B\tC \r\n"s, {"A\0B\tC "s}},  // every other byte is part of the line
      {"\xc3\xa9\x82\r\n", {"\xc3\xa9\x82"}},
  };
  for (const SplitCase& c : cases) {
    DropLines drop = SplitDropLines(c.bytes);
    EXPECT_EQ(drop.lines, c.lines) << Escaped(c.bytes) << " gave " << Shown(drop.lines);
  }
}

TEST(DropLines, KeepTheFirst32767BytesOfALine) {
  DropLines drop = SplitDropLines(std::string(40000, ' ') + "LONG\r\nNEXT\r\n");
  ASSERT_EQ(drop.lines.size(), 2u);
  EXPECT_EQ(drop.lines[0], std::string(32767, ' '));
  EXPECT_EQ(drop.lines[1], "NEXT");
}

// Bytes are taken a block at a time until the lines wanted have ended; a CR
// LF split between two blocks is one line end.
TEST(DropLines, AreTakenUntilTheWantedLinesHaveEnded) {
  DropLines drop;
  TakeDropBytes(drop, "ONE\r", 3);
  EXPECT_FALSE(HasDropLines(drop, 3));
  TakeDropBytes(drop, "\nTWO\nTHREE", 3);
  EXPECT_FALSE(HasDropLines(drop, 3));
  TakeDropBytes(drop, "\rFOUR\r\n", 3);
  EXPECT_TRUE(HasDropLines(drop, 3));
  EXPECT_EQ(drop.lines, (std::vector<std::string>{"ONE", "TWO", "THREE"}));

  DropLines ended;
  TakeDropBytes(ended, "ONE\x1aTWO\r\n", 3);
  EXPECT_TRUE(HasDropLines(ended, 3));
  EXPECT_EQ(ended.lines, (std::vector<std::string>{"ONE"}));
}

TEST(DropLines, FieldsLoseTheBlanksAtBothEnds) {
  DropLines drop = SplitDropLines("  JOHN  DOE  \r\n\t TAB\r\n   \r\n");
  EXPECT_EQ(DropField(drop, 1), "JOHN  DOE");
  EXPECT_EQ(DropField(drop, 2), "\t TAB");
  EXPECT_EQ(DropField(drop, 3), "");
  EXPECT_EQ(DropField(drop, 4), "");  // no such line
  EXPECT_EQ(DropField(drop, 0), "");
}

// ---- The name of each format ----------------------------------------------

// Lines 1 to n of a drop file: the given lines at their line numbers, the
// others filler, ended by CR LF.
std::string DropText(std::size_t count, const std::vector<std::pair<std::size_t, std::string>>& fields) {
  std::vector<std::string> lines(count, "0");
  for (const auto& [number, text] : fields) lines[number - 1] = text;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

struct NameCase {
  const char* name;
  std::string (*parser)(const DropLines& drop);
  std::string bytes;
  std::string caller;
};

const std::string k40Accents = [] {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "\xc3\xa9";
  return text;
}();

TEST(DropFileName, IsTakenByTheFormatsRules) {
  const NameCase cases[] = {
      {"door32_handle", Door32SysName, DropText(11, {{6, "John Doe"}, {7, "Johnny"}}), "Johnny"},
      {"door32_no_handle", Door32SysName, DropText(11, {{6, "John Doe"}, {7, ""}}), "John Doe"},
      {"door32_blank_handle", Door32SysName, DropText(11, {{6, " John Doe "}, {7, "   "}}), "John Doe"},
      {"door32_six_lines", Door32SysName, DropText(6, {{6, "John Doe"}}), "John Doe"},
      {"door32_five_lines", Door32SysName, DropText(5, {}), ""},
      {"door32_no_names", Door32SysName, DropText(11, {{6, ""}, {7, ""}}), ""},
      {"door_sys_alias", DoorSysName, DropText(52, {{10, "John Doe"}, {35, "The Sysop"}, {36, "Johnny"}}),
       "Johnny"},
      {"door_sys_empty_alias", DoorSysName, DropText(52, {{10, "John Doe"}, {36, " "}}), "John Doe"},
      {"door_sys_short_form", DoorSysName, DropText(31, {{10, "John Doe"}}), "John Doe"},
      {"door_sys_35_lines", DoorSysName, DropText(35, {{10, "John Doe"}, {35, "The Sysop"}}), "John Doe"},
      {"door_sys_nine_lines", DoorSysName, DropText(9, {}), ""},
      // Line 36 as the 8-byte chat handle some boards write there: the full
      // name cut to 8 bytes, taken as a field, is not the name. The fields
      // are compared byte for byte as written, before the conversion and
      // the cut to 36 bytes.
      {"door_sys_chat_handle", DoorSysName, DropText(52, {{10, "Night Owl"}, {36, "Night Ow"}}), "Night Owl"},
      {"door_sys_chat_handle_in_blanks", DoorSysName, DropText(52, {{10, " Night Owl  "}, {36, "  Night Ow "}}),
       "Night Owl"},
      {"door_sys_chat_handle_cut_at_a_blank", DoorSysName, DropText(52, {{10, "Big Bob Jones"}, {36, "Big Bob "}}),
       "Big Bob Jones"},
      {"door_sys_chat_handle_cut_in_a_utf8_character", DoorSysName,
       DropText(52, {{10, "Jos\xc3\xa9 N\xc3\xba\xc3\xb1" "ez"}, {36, "Jos\xc3\xa9 N\xc3"}}), "Jos\x82 N\xa3\xa4" "ez"},
      {"door_sys_chat_handle_of_a_name_of_8_characters", DoorSysName,
       DropText(52, {{10, "Zo\xc3\xab Owen"}, {36, "Zo\xc3\xab Owe"}}), "Zo\x89 Owen"},
      {"door_sys_chat_handle_of_a_long_name", DoorSysName,
       DropText(52, {{10, "Night Owl " + std::string(30, 'X')}, {36, "Night Ow"}}),
       "Night Owl " + std::string(26, 'X')},
      // Only a cut through a word: where line 10 goes on with a byte that
      // is no blank, the 8 bytes are a whole word or words of its own.
      {"door_sys_one_word_handle_of_8_bytes", DoorSysName,
       DropText(52, {{10, "NightOwl NightOwl"}, {36, "NightOwl"}}), "NightOwl"},
      {"door_sys_login_name_of_whole_words", DoorSysName,
       DropText(52, {{10, "Mary Ann Example"}, {36, "Mary Ann"}}), "Mary Ann"},
      {"door_sys_full_name_of_8_bytes", DoorSysName, DropText(52, {{10, "NightOwl"}, {36, "NightOwl"}}), "NightOwl"},
      {"door_sys_handle_of_its_own", DoorSysName, DropText(52, {{10, "Night Owl"}, {36, "Nightowl"}}), "Nightowl"},
      {"door_sys_short_handle", DoorSysName, DropText(52, {{10, "Night Owl"}, {36, "Night"}}), "Night"},
      {"door_sys_handle_in_capitals", DoorSysName, DropText(52, {{10, "Night Owl"}, {36, "NIGHT OW"}}), "NIGHT OW"},
      {"door_sys_alias_beginning_the_name", DoorSysName, DropText(52, {{10, "Night Owlet"}, {36, "Night Owl"}}),
       "Night Owl"},
      // Line 36 the same as line 35 (taken as fields, byte for byte) is no
      // alias where line 10 holds a name.
      {"door_sys_sysop_text_on_35_and_36", DoorSysName,
       DropText(52, {{10, "John Doe"}, {35, "Sysop"}, {36, "Sysop"}}), "John Doe"},
      {"door_sys_flags_on_35_and_36", DoorSysName, DropText(52, {{10, "John Doe"}, {35, "N"}, {36, "N"}}),
       "John Doe"},
      {"door_sys_time_on_35_and_36_in_blanks", DoorSysName,
       DropText(52, {{10, "John Doe"}, {35, " 21:40 "}, {36, "21:40"}}), "John Doe"},
      {"door_sys_35_and_36_without_a_full_name", DoorSysName,
       DropText(52, {{10, " "}, {35, "Sysop"}, {36, "Sysop"}}), "Sysop"},
      {"door_sys_35_and_36_in_other_case", DoorSysName,
       DropText(52, {{10, "John Doe"}, {35, "SYSOP"}, {36, "Sysop"}}), "Sysop"},
      // A line 36 that begins with ";" is a comment after a short file.
      {"door_sys_comment", DoorSysName,
       DropText(36, {{10, "John Doe"}, {32, ""}, {33, ""}, {34, ";"}, {35, "; a"}, {36, "; written per call"}}),
       "John Doe"},
      {"door_sys_comment_after_blanks", DoorSysName, DropText(36, {{10, "John Doe"}, {36, "  ;"}}), "John Doe"},
      {"door_sys_comment_without_a_full_name", DoorSysName, DropText(36, {{10, ""}, {36, ";John"}}), ""},
      {"door_sys_semicolon_inside", DoorSysName, DropText(52, {{10, "John Doe"}, {36, "J;D"}}), "J;D"},
      {"dorinfo_both_names", DorInfoName, DropText(13, {{2, "THE"}, {3, "SYSOP"}, {7, "JOHN"}, {8, "DOE"}}),
       "JOHN DOE"},
      {"dorinfo_no_last_name", DorInfoName, DropText(13, {{7, "JOHNNY"}, {8, ""}}), "JOHNNY"},
      {"dorinfo_no_first_name", DorInfoName, DropText(13, {{7, " "}, {8, "DOE"}}), "DOE"},
      {"dorinfo_seven_lines", DorInfoName, DropText(7, {{7, "JOHN"}}), "JOHN"},
      {"dorinfo_no_names", DorInfoName, DropText(13, {{7, ""}, {8, ""}}), ""},
      // The same text on both lines is written once.
      {"dorinfo_name_twice", DorInfoName, DropText(13, {{7, "Night Owl"}, {8, "Night Owl"}}), "Night Owl"},
      {"dorinfo_first_word_twice", DorInfoName, DropText(13, {{7, "Night"}, {8, "Night"}}), "Night"},
      {"dorinfo_twice_in_blanks", DorInfoName, DropText(13, {{7, " Night"}, {8, "Night "}}), "Night"},
      {"dorinfo_twice_in_other_case", DorInfoName, DropText(13, {{7, "Night"}, {8, "NIGHT"}}), "Night NIGHT"},
      // ";" and "NLN", exactly, are no last name.
      {"dorinfo_semicolon_for_no_last_name", DorInfoName, DropText(13, {{7, "Night Owl"}, {8, ";"}}), "Night Owl"},
      {"dorinfo_nln_for_no_last_name", DorInfoName, DropText(13, {{7, "NIGHT OWL"}, {8, " NLN "}}), "NIGHT OWL"},
      {"dorinfo_nln_alone", DorInfoName, DropText(13, {{7, ""}, {8, "NLN"}}), ""},
      {"dorinfo_nln_in_other_case", DorInfoName, DropText(13, {{7, "Al"}, {8, "Nln"}}), "Al Nln"},
      {"dorinfo_nln_beginning_a_name", DorInfoName, DropText(13, {{7, "Al"}, {8, "NLNX"}}), "Al NLNX"},
      {"dorinfo_two_semicolons", DorInfoName, DropText(13, {{7, "Al"}, {8, ";;"}}), "Al ;;"},
      {"dorinfo_semicolon_first_name", DorInfoName, DropText(13, {{7, ";"}, {8, "Doe"}}), "; Doe"},
      {"chain_handle", ChainTxtName, DropText(23, {{2, "Johnny"}, {3, "John Doe"}}), "Johnny"},
      {"chain_no_handle", ChainTxtName, DropText(23, {{2, ""}, {3, "John Doe"}}), "John Doe"},
      {"chain_two_lines", ChainTxtName, DropText(2, {{2, ""}}), ""},
      {"chain_empty_file", ChainTxtName, "", ""},
      // UTF-8 in code page 437, then at most 36 bytes; other bytes as they are.
      {"utf8_name", Door32SysName, DropText(11, {{7, "Jos\xc3\xa9 \xe2\x96\x91"}}), "Jos\x82 \xb0"},
      {"code_page_name", Door32SysName, DropText(11, {{7, "Jos\x82 \xb0"}}), "Jos\x82 \xb0"},
      {"cut_to_36", ChainTxtName, DropText(3, {{2, std::string(30, 'A') + " " + std::string(30, 'B')}}),
       std::string(30, 'A') + " " + std::string(5, 'B')},
      {"cut_after_conversion", ChainTxtName, DropText(3, {{2, k40Accents}}), std::string(36, '\x82')},
      {"cut_keeps_a_blank_at_36", ChainTxtName, DropText(3, {{2, std::string(35, 'A') + " B"}}),
       std::string(35, 'A') + " "},
  };
  for (const NameCase& c : cases) {
    EXPECT_TRUE(SameBytes(c.caller, c.parser(SplitDropLines(c.bytes)))) << c.name;
  }
}

// ---- The format by the file's name ------------------------------------------

TEST(DropFormat, IsChosenByTheFileNameInAnyLetterCase) {
  // The format's own name, or nothing.
  // DORINFOx.DEF: DORINFO, any characters for the node or none, .DEF.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"DOOR32.SYS", "DOOR32.SYS"},      {"door32.sys", "DOOR32.SYS"},      {"DOOR.SYS", "DOOR.SYS"},
      {"Door.Sys", "DOOR.SYS"},          {"CHAIN.TXT", "CHAIN.TXT"},        {"chain.txt", "CHAIN.TXT"},
      {"DORINFO.DEF", "DORINFO*.DEF"},   {"DORINFO1.DEF", "DORINFO*.DEF"},  {"dorinfoz.def", "DORINFO*.DEF"},
      {"DORINFO0.DEF", "DORINFO*.DEF"},  {"DORINFOA.DEF", "DORINFO*.DEF"},  {"DORINFO{.DEF", "DORINFO*.DEF"},
      {"DORINFO10.DEF", "DORINFO*.DEF"}, {"dorinfo10.def", "DORINFO*.DEF"}, {"DORINFO37.DEF", "DORINFO*.DEF"},
      {"DORINFO_.DEF", "DORINFO*.DEF"},  {"DORINFO\xe9.DEF", "DORINFO*.DEF"},
      {"DOOR33.SYS", ""},                {"DOOR32.SYS.BAK", ""},            {"XDOOR.SYS", ""},
      {"CHAIN.TX", ""},                  {"DORINFO", ""},                   {"DORINFO.DE", ""},
      {"DORINFODEF", ""},                {"DORINF1.DEF", ""},               {"DORINFO1.DEF.BAK", ""},
      {"XDORINFO1.DEF", ""},             {"", ""},
  };
  for (const auto& [file_name, expected] : cases) {
    const DropFormat* format = FindDropFormat(file_name);
    EXPECT_EQ(format == nullptr ? std::string_view() : format->file_name, expected) << file_name;
  }
}

TEST(DropFormat, FileNameIsTheLastPartOfThePath) {
  EXPECT_EQ(PathFileName("C:\\BBS\\NODE1\\DOOR32.SYS"), "DOOR32.SYS");
  EXPECT_EQ(PathFileName("node1/chain.txt"), "chain.txt");
  EXPECT_EQ(PathFileName("C:DOOR.SYS"), "DOOR.SYS");
  EXPECT_EQ(PathFileName("DORINFO1.DEF"), "DORINFO1.DEF");
  EXPECT_EQ(PathFileName("C:\\BBS\\"), "");
  EXPECT_EQ(PathFileName(""), "");
}

// ---- Reading the file ---------------------------------------------------------

class DropFileRead : public ::testing::Test {
 protected:
  std::vector<std::size_t> Reads() const {
    std::vector<std::size_t> sizes;
    for (const HostOperation& operation : host.Operations()) {
      if (operation.kind == HostOperationKind::kRead) sizes.push_back(operation.size);
    }
    return sizes;
  }

  MemoryHost host;
  Channels channels{host};
};

// A DOOR.SYS of 52 lines of 40 bytes: line 36 ends in the third block, so
// three blocks are read and the fourth never is.
TEST_F(DropFileRead, StopsAtTheBlockThatEndsTheLastLineNeeded) {
  std::string file;
  for (int line = 1; line <= 52; ++line) file += std::string(38, line == 36 ? 'A' : 'x') + "\r\n";
  host.SetFile("C:\\NODE1\\DOOR.SYS", file);

  DropLines drop = ReadDropLines(channels, "C:\\NODE1\\DOOR.SYS", 36);

  ASSERT_EQ(drop.lines.size(), 36u);
  EXPECT_EQ(drop.lines[35], std::string(38, 'A'));
  EXPECT_EQ(Reads(), (std::vector<std::size_t>{512, 512, 512}));
  EXPECT_TRUE(channels.open.empty());
  EXPECT_EQ(host.OpenFileCount(), 0u);
  EXPECT_TRUE(SameBytes(file, host.FileBytes("C:\\NODE1\\DOOR.SYS")));
}

// A short file is read to its end; the read that finds nothing ends it.
TEST_F(DropFileRead, ReadsAShortFileToItsEnd) {
  host.SetFile("C:\\NODE1\\CHAIN.TXT", "1\nJOHNNY");
  DropLines drop = ReadDropLines(channels, "C:\\NODE1\\CHAIN.TXT", 3);
  EXPECT_EQ(drop.lines, (std::vector<std::string>{"1", "JOHNNY"}));
  EXPECT_EQ(Reads(), (std::vector<std::size_t>{512, 512}));
}

// A missing drop file is 53 and is not created.
TEST_F(DropFileRead, MissingFileIs53AndStaysMissing) {
  host.AddDirectory("C:\\NODE1");
  EXPECT_EQ(RaisedError([&] { ReadDropLines(channels, "C:\\NODE1\\DOOR32.SYS", 7); }), kFileNotFound);
  EXPECT_FALSE(host.HasFile("C:\\NODE1\\DOOR32.SYS"));
  EXPECT_EQ(host.OpenFileCount(), 0u);
}

}  // namespace
}  // namespace vortella
