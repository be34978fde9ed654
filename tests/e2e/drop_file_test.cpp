// End-to-end: the caller from a drop file named by /DROP=<path>. The drop
// files are written here as boards write them, with each kind of line end;
// a drop caller is listed exactly as a SYSINFO.BBS caller of the same name.
// The refusals (no name, a name that is no drop file, a second /DROP=) and a
// missing drop file leave every file as it was.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

using Lines = std::vector<std::string>;

std::string Joined(const Lines& lines, std::string_view line_end) {
  std::string bytes;
  for (const std::string& line : lines) bytes.append(line).append(line_end);
  return bytes;
}

Lines Door32Sys(std::string real_name, std::string handle) {
  return {"2", "1234", "38400", "SAMPLE BOARD 2.1", "7", real_name, handle, "30", "45", "1", "1"};
}

// The 52-line form; its first 31 lines are the short form.
Lines DoorSys(std::string full_name, std::string alias) {
  return {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", full_name,
          "SPRINGFIELD, IL", "555-555-0100", "555-555-0101", "SECRET", "30", "12", "03/13/96", "2700",
          "45", "GR", "24", "N", "1,2,3", "1", "12/31/99", "7", "Z", "3", "9", "0",
          "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "THE SYSOP", alias, "00:00", "Y", "Y", "Y",
          "7", "0", "03/13/96", "22:10", "21:00", "999", "0", "12", "34", "JUST A COMMENT",
          "5", "2"};
}

// The lines with line `number` (from 1) holding the text instead.
Lines WithLine(Lines lines, std::size_t number, std::string text) {
  lines[number - 1] = std::move(text);
  return lines;
}

Lines ShortDoorSys(std::string full_name) {
  Lines lines = DoorSys(full_name, "");
  lines.resize(31);
  return lines;
}

// A short form as committed for door testing: two blank lines and three
// comment lines after its 31 lines.
Lines CommentedDoorSys(std::string full_name) {
  Lines lines = ShortDoorSys(full_name);
  lines.insert(lines.end(), {"", "", "; DOOR.SYS for testing doors", "; the short form, 31 lines", "; end"});
  return lines;
}

Lines DorInfoDef(std::string first_name, std::string last_name) {
  return {"SAMPLE BOARD", "THE", "SYSOP", "COM1", "38400 BAUD,N,8,1", " 0", first_name, last_name,
          "SPRINGFIELD, IL", "1", "30", "45", "-1"};
}

Lines ChainTxt(std::string handle, std::string real_name) {
  return {"7", handle, real_name, "", "33", "M", "0", "03/13/96", "80", "25", "30", "0", "0", "1", "1",
          "2700.0", "C:\\BBS\\GFILES\\", "C:\\BBS\\DATA\\", "NODE1.LOG", "38400", "1", "SAMPLE BOARD",
          "THE SYSOP", "0", "0", "0", "0", "0", "0", "8N1"};
}

// The working directory is C:\BBS; the drop files lie in C:\BBS\NODE1.
void SetUpDropBoard(const DriveTree& tree, const Board& board) {
  tree.WriteFile("BBS/VORTELLA.CFG", board.Config());
  tree.MakeDir(kOutputDir);
}

RunResult RunWithArguments(const DriveTree& tree, std::vector<std::string> args,
                           std::vector<std::string> extra_env = {}) {
  return tree.Run({.args = std::move(args), .working_dir = kBoardDir, .extra_env = std::move(extra_env)});
}

struct DropCase {
  const char* name;
  std::string file;  // where the drop file lies, relative to the tree root
  std::string bytes;
  std::vector<std::string> args;
  std::string caller;
  Mode mode = Mode::kSysInfo;  // whose bulletins are written
  bool drive_d = false;        // the tree's D directory is drive D:
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class E2eDropFile : public ::testing::TestWithParam<DropCase> {};

// A first run with the caller from the drop file: the echo and both
// bulletins as for a host record of that name; no host record is created
// and the drop file is left as it was.
TEST_P(E2eDropFile, ListsTheCallerItNames) {
  const DropCase& c = GetParam();
  DriveTree tree;
  const Board board;
  SetUpDropBoard(tree, board);
  tree.WriteFile(c.file, c.bytes);
  const auto before = tree.Files();
  std::vector<std::string> extra_env;
  if (c.drive_d) extra_env.push_back("VORTELLA_DRIVE_D=" + tree.HostPath("D"));

  const RunResult run = RunWithArguments(tree, c.args, extra_env);

  const std::string entry = Entry(kDefaultTime, c.caller);
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(entry), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, c.mode, board, {entry}), tree.Files()));
}

const std::string kDoor32 = "BBS/NODE1/DOOR32.SYS";
const std::string kDoorSys = "BBS/NODE1/DOOR.SYS";
const std::string kDorInfo = "BBS/NODE1/DORINFO1.DEF";
const std::string kChain = "BBS/NODE1/CHAIN.TXT";
const std::string kDropDoor32 = "/DROP=C:\\BBS\\NODE1\\DOOR32.SYS";
const std::string kDropDoorSys = "/DROP=C:\\BBS\\NODE1\\DOOR.SYS";
const std::string kDropDorInfo = "/DROP=C:\\BBS\\NODE1\\DORINFO1.DEF";
const std::string kDropChain = "/DROP=C:\\BBS\\NODE1\\CHAIN.TXT";

INSTANTIATE_TEST_SUITE_P(
    Formats, E2eDropFile,
    ::testing::Values(
        DropCase{"door32_crlf", kDoor32, Joined(Door32Sys("John Doe", "Johnny"), "\r\n"), {kDropDoor32}, "Johnny"},
        DropCase{"door32_lf", kDoor32, Joined(Door32Sys("John Doe", "Johnny"), "\n"), {kDropDoor32}, "Johnny"},
        DropCase{"door32_cr", kDoor32, Joined(Door32Sys("John Doe", "Johnny"), "\r"), {kDropDoor32}, "Johnny"},
        DropCase{"door32_real_name_without_handle", kDoor32, Joined(Door32Sys(" John Doe ", "  "), "\n"),
                 {kDropDoor32}, "John Doe"},
        DropCase{"door_sys_crlf", kDoorSys, Joined(DoorSys("JOHN DOE", "JOHNNY"), "\r\n"), {kDropDoorSys},
                 "JOHNNY"},
        DropCase{"door_sys_lf", kDoorSys, Joined(DoorSys("JOHN DOE", "JOHNNY"), "\n"), {kDropDoorSys}, "JOHNNY"},
        DropCase{"door_sys_cr", kDoorSys, Joined(DoorSys("JOHN DOE", "JOHNNY"), "\r"), {kDropDoorSys}, "JOHNNY"},
        DropCase{"door_sys_full_name_without_alias", kDoorSys, Joined(DoorSys("JOHN DOE", ""), "\r\n"),
                 {kDropDoorSys}, "JOHN DOE"},
        DropCase{"door_sys_short_form", kDoorSys, Joined(ShortDoorSys("JOHN DOE"), "\r\n") + "\x1a",
                 {kDropDoorSys}, "JOHN DOE"},
        // Line 36 as the 8-byte chat handle: the full name cut, through a
        // UTF-8 character too; a comment line after the short form.
        DropCase{"door_sys_chat_handle", kDoorSys, Joined(DoorSys("Night Owl", "Night Ow"), "\r\n"), {kDropDoorSys},
                 "Night Owl"},
        DropCase{"door_sys_utf8_chat_handle", kDoorSys,
                 Joined(DoorSys("Jos\xc3\xa9 N\xc3\xba\xc3\xb1" "ez", "Jos\xc3\xa9 N\xc3"), "\n"), {kDropDoorSys},
                 "Jos\x82 N\xa3\xa4" "ez"},
        // A cut through a word only: one word or whole words of 8 bytes
        // are the caller's own.
        DropCase{"door_sys_one_word_handle_of_8_bytes", kDoorSys,
                 Joined(DoorSys("NightOwl NightOwl", "NightOwl"), "\r\n"), {kDropDoorSys}, "NightOwl"},
        DropCase{"door_sys_login_name_of_whole_words", kDoorSys,
                 Joined(DoorSys("Mary Ann Example", "Mary Ann"), "\r\n"), {kDropDoorSys}, "Mary Ann"},
        // Line 36 the same as line 35 says nothing of the caller, unless
        // line 10 is empty.
        DropCase{"door_sys_sysop_text_on_35_and_36", kDoorSys,
                 Joined(WithLine(DoorSys("John Doe", "Sysop"), 35, "Sysop"), "\r\n"), {kDropDoorSys}, "John Doe"},
        DropCase{"door_sys_time_on_35_and_36", kDoorSys,
                 Joined(WithLine(DoorSys("John Doe", "21:40"), 35, "21:40 "), "\n"), {kDropDoorSys}, "John Doe"},
        DropCase{"door_sys_35_and_36_without_a_full_name", kDoorSys,
                 Joined(WithLine(DoorSys("", "Sysop"), 35, "Sysop"), "\r\n"), {kDropDoorSys}, "Sysop"},
        DropCase{"door_sys_comments_after_the_short_form", kDoorSys, Joined(CommentedDoorSys("JOHN DOE"), "\r\n"),
                 {kDropDoorSys}, "JOHN DOE"},
        DropCase{"dorinfo_crlf", kDorInfo, Joined(DorInfoDef("JOHN", "DOE"), "\r\n"), {kDropDorInfo}, "JOHN DOE"},
        DropCase{"dorinfo_lf", kDorInfo, Joined(DorInfoDef("JOHN", "DOE"), "\n"), {kDropDorInfo}, "JOHN DOE"},
        DropCase{"dorinfo_cr", kDorInfo, Joined(DorInfoDef("JOHN", "DOE"), "\r"), {kDropDorInfo}, "JOHN DOE"},
        DropCase{"dorinfo_first_name_alone", "BBS/NODE1/DORINFO.DEF", Joined(DorInfoDef("JOHNNY", ""), "\r\n"),
                 {"/DROP=C:\\BBS\\NODE1\\DORINFO.DEF"}, "JOHNNY"},
        // ";" or "NLN" for no last name; a last name that only begins so.
        DropCase{"dorinfo_semicolon_for_no_last_name", kDorInfo, Joined(DorInfoDef("Night Owl", ";"), "\r\n"),
                 {kDropDorInfo}, "Night Owl"},
        DropCase{"dorinfo_nln_for_no_last_name", kDorInfo, Joined(DorInfoDef("NIGHT", "NLN"), "\n"),
                 {kDropDorInfo}, "NIGHT"},
        DropCase{"dorinfo_last_name_beginning_nln", kDorInfo, Joined(DorInfoDef("AL", "NLNX"), "\r\n"),
                 {kDropDorInfo}, "AL NLNX"},
        // The same text on both name lines.
        DropCase{"dorinfo_name_twice", kDorInfo, Joined(DorInfoDef("Night Owl", "Night Owl"), "\r\n"),
                 {kDropDorInfo}, "Night Owl"},
        DropCase{"dorinfo_first_word_twice", kDorInfo, Joined(DorInfoDef("Night", "Night"), "\n"), {kDropDorInfo},
                 "Night"},
        // The node as boards write it in the name: past Z on through the
        // code table, in hexadecimal, in decimal.
        DropCase{"dorinfo_node_past_z", "BBS/NODE1/DORINFO{.DEF", Joined(DorInfoDef("JOHN", "DOE"), "\r\n"),
                 {"/DROP=C:\\BBS\\NODE1\\DORINFO{.DEF"}, "JOHN DOE"},
        DropCase{"dorinfo_node_hexadecimal", "BBS/NODE1/DORINFO10.DEF", Joined(DorInfoDef("JOHN", "DOE"), "\r\n"),
                 {"/DROP=C:\\BBS\\NODE1\\DORINFO10.DEF"}, "JOHN DOE"},
        DropCase{"dorinfo_node_decimal_lower_case", "BBS/NODE1/dorinfo10.def", Joined(DorInfoDef("John", "Doe"), "\n"),
                 {"/DROP=C:/BBS/NODE1/dorinfo10.def"}, "John Doe"},
        DropCase{"dorinfo_node_37", "BBS/NODE1/DORINFO37.DEF", Joined(DorInfoDef("JOHN", "DOE"), "\r\n"),
                 {"/DROP=C:\\BBS\\NODE1\\DORINFO37.DEF"}, "JOHN DOE"},
        DropCase{"chain_crlf", kChain, Joined(ChainTxt("Johnny", "John Doe"), "\r\n"), {kDropChain}, "Johnny"},
        DropCase{"chain_lf", kChain, Joined(ChainTxt("Johnny", "John Doe"), "\n"), {kDropChain}, "Johnny"},
        DropCase{"chain_cr", kChain, Joined(ChainTxt("Johnny", "John Doe"), "\r"), {kDropChain}, "Johnny"},
        DropCase{"chain_real_name_without_handle", kChain, Joined(ChainTxt("", "John Doe"), "\n"), {kDropChain},
                 "John Doe"},
        // Names in UTF-8 become code page 437, a character it lacks "?"; a
        // name that is not UTF-8 is the board's bytes as they are.
        DropCase{"utf8_name", kDoor32, Joined(Door32Sys("", "Jos\xc3\xa9 \xc3\x91" "and\xc3\xba"), "\n"),
                 {kDropDoor32}, "Jos\x82 \xa5" "and\xa3"},
        DropCase{"utf8_name_without_a_form", kChain, Joined(ChainTxt("\xc5\x81ukasz \xe2\x98\x85", ""), "\n"),
                 {kDropChain}, "?ukasz ?"},
        DropCase{"utf8_no_break_space", kDoor32, Joined(Door32Sys("", "ZO\xc2\xa0" "E"), "\n"), {kDropDoor32},
                 "ZO\xff" "E"},
        DropCase{"code_page_437_name", kDorInfo, Joined(DorInfoDef("REN\x90", "\x9a" "BER"), "\r\n"),
                 {kDropDorInfo}, "REN\x90 \x9a" "BER"},
        DropCase{"name_cut_to_36_bytes", kDoor32,
                 Joined(Door32Sys("", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789THE REST"), "\r\n"), {kDropDoor32},
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
        // Paths: relative, in lower case, with slashes, on another drive.
        DropCase{"relative_lower_case_path", kDoor32, Joined(Door32Sys("", "Johnny"), "\r\n"),
                 {"/drop=node1\\door32.sys"}, "Johnny"},
        DropCase{"slashes", kChain, Joined(ChainTxt("Johnny", ""), "\n"), {"/DROP=C:/BBS/NODE1/CHAIN.TXT"},
                 "Johnny"},
        DropCase{"drive_d", "D/NODES/NODE2/DOOR32.SYS", Joined(Door32Sys("", "Johnny"), "\r\n"),
                 {"/DROP=D:\\NODES\\NODE2\\DOOR32.SYS"}, "Johnny", Mode::kSysInfo, true},
        // ":O" chooses the bulletins, never the source; in the path it
        // chooses nothing.
        DropCase{"colon_o_too", kDoor32, Joined(Door32Sys("", "Johnny"), "\r\n"), {":O", kDropDoor32}, "Johnny",
                 Mode::kLastUser},
        DropCase{"colon_o_after", kDoor32, Joined(Door32Sys("", "Johnny"), "\r\n"), {kDropDoor32, ":o"}, "Johnny",
                 Mode::kLastUser},
        DropCase{"colon_o_in_the_path", "BBS/OLD/DOOR32.SYS", Joined(Door32Sys("", "Johnny"), "\r\n"),
                 {"/drop=c:old\\door32.sys"}, "Johnny"},
        DropCase{"colon_o_in_the_path_and_after", "BBS/OLD/DOOR32.SYS", Joined(Door32Sys("", "Johnny"), "\r\n"),
                 {"/DROP=C:OLD\\DOOR32.SYS", "X:O"}, "Johnny", Mode::kLastUser}),
    [](const auto& info) { return std::string(info.param.name); });

// After the name, the run goes on as for a host record: the sysop's call is
// greeted, a repeat is refused, the next caller goes on top of the list.
TEST(E2eDropFileCalls, AreScreenedAndStoredAsEveryCall) {
  DriveTree tree;
  const Board board;
  SetUpDropBoard(tree, board);
  const std::vector<std::string> args = {"/DROP=NODE1\\DOOR32.SYS"};
  const std::string first = Entry(kDefaultTime, "Johnny");

  tree.WriteFile(kDoor32, Joined(Door32Sys("John Doe", "Johnny"), "\n"));
  RunResult run = RunWithArguments(tree, args);
  EXPECT_TRUE(SameBytes(RecordedOutput(first), run.out));
  auto files = tree.Files();

  run = RunWithArguments(tree, args);
  EXPECT_TRUE(SameBytes(CallerStepOutput() + "Johnny Was the previous Caller and won't be added again", run.out));
  EXPECT_TRUE(SameFiles(files, tree.Files()));

  tree.WriteFile(kDoor32, Joined(Door32Sys("", "the sysop"), "\n"));
  files = tree.Files();
  run = RunWithArguments(tree, args);
  EXPECT_TRUE(SameBytes(CallerStepOutput() + " \r\nHELLO THERE the sysop from Tolv Brasker!\r\n \r\n", run.out));
  EXPECT_TRUE(SameFiles(files, tree.Files()));

  tree.WriteFile(kDoor32, Joined(Door32Sys("Rurad Roda", ""), "\n"));
  files = tree.Files();
  run = tree.Run({.args = args, .working_dir = kBoardDir, .frozen_time = "1996-03-15 07:00:00"});
  const std::string second = Entry("1996-03-15 07:00:00", "Rurad Roda");
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(second), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(files, Mode::kSysInfo, board, {second, first}), tree.Files()));
}

struct RefusedCase {
  const char* name;
  std::string file;  // a drop file put in place, relative to the tree root
  std::string bytes;
  std::vector<std::string> args;
  std::string message;  // the screen lines from row 8
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class E2eDropFileRefused : public ::testing::TestWithParam<RefusedCase> {};

// No caller: the message after the two one-blank lines, exit status 1,
// nothing logged, no file written or created, the stored list as it was.
TEST_P(E2eDropFileRefused, ShowsItsMessageAndWritesNothing) {
  const RefusedCase& c = GetParam();
  DriveTree tree;
  const Board board;
  SetUpDropBoard(tree, board);
  tree.WriteFile(c.file, c.bytes);
  tree.WriteFile(FilesOf(Mode::kSysInfo).plain, PlainBulletin(Mode::kSysInfo, board, {Entry(kDefaultTime, "X")}));
  const auto before = tree.Files();

  const RunResult run = RunWithArguments(tree, c.args);

  EXPECT_EQ(run.Status(), "exit 1") << run.err;
  EXPECT_TRUE(SameBytes(CallerStepOutput() + c.message, run.out));
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

const std::string kKnown = "Known drop files: DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, CHAIN.TXT\r\n";
const std::string kGoodDoor32 = Joined(Door32Sys("John Doe", "Johnny"), "\r\n");

INSTANTIATE_TEST_SUITE_P(
    Refusals, E2eDropFileRefused,
    ::testing::Values(
        // Too short for the name's line, or a name of blanks only.
        RefusedCase{"door32_five_lines", kDoor32, "2\r\n1234\r\n38400\r\nSAMPLE BOARD 2.1\r\n7\r\n",
                    {kDropDoor32}, "No caller name in DOOR32.SYS\r\n"},
        RefusedCase{"door32_ctrl_z_before_the_names", kDoor32, "2\n1234\n38400\nSAMPLE\n7\x1aJohn Doe\nJohnny\n",
                    {kDropDoor32}, "No caller name in DOOR32.SYS\r\n"},
        RefusedCase{"door32_blank_names", kDoor32, Joined(Door32Sys("   ", ""), "\n"), {"/drop=node1\\door32.sys"},
                    "No caller name in DOOR32.SYS\r\n"},
        RefusedCase{"door_sys_nine_lines", kDoorSys, "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\n", {kDropDoorSys},
                    "No caller name in DOOR.SYS\r\n"},
        // A name of zero bytes alone is none once they are dropped.
        RefusedCase{"door32_zero_bytes_only", kDoor32, Joined(Door32Sys("John Doe", std::string(3, '\0')), "\r\n"),
                    {kDropDoor32}, "No caller name in DOOR32.SYS\r\n"},
        RefusedCase{"dorinfo_blank_names", kDorInfo, Joined(DorInfoDef(" ", " "), "\r"), {kDropDorInfo},
                    "No caller name in DORINFO1.DEF\r\n"},
        RefusedCase{"chain_empty", kChain, "", {kDropChain}, "No caller name in CHAIN.TXT\r\n"},
        // Not a drop file the program knows.
        RefusedCase{"unknown_name", "BBS/NODE1/DOOR33.SYS", kGoodDoor32, {"/DROP=C:\\BBS\\NODE1\\door33.sys"},
                    "Unknown drop file DOOR33.SYS\r\n" + kKnown},
        RefusedCase{"dorinfo_backup", "BBS/NODE1/DORINFO1.BAK", kGoodDoor32, {"/DROP=NODE1\\DORINFO1.BAK"},
                    "Unknown drop file DORINFO1.BAK\r\n" + kKnown},
        RefusedCase{"no_path", kDoor32, kGoodDoor32, {"/DROP="}, "Unknown drop file \r\n" + kKnown},
        RefusedCase{"a_directory", kDoor32, kGoodDoor32, {"/DROP=C:\\BBS\\NODE1\\"}, "Unknown drop file \r\n" + kKnown},
        // A second /DROP=, whatever it names.
        RefusedCase{"second_drop", kDoor32, kGoodDoor32, {kDropDoor32, "/drop=C:\\BBS\\NODE1\\DOOR.SYS"},
                    "Only one /DROP= may be given\r\n"},
        RefusedCase{"same_drop_twice", kDoor32, kGoodDoor32, {kDropDoor32, ":O", kDropDoor32},
                    "Only one /DROP= may be given\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MissingCase {
  const char* name;
  std::string arg;
  bool stored_list;
  std::string screen;  // the lines before the error line
  int number;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class E2eDropFileMissing : public ::testing::TestWithParam<MissingCase> {};

// A missing drop file is an error of the trap, shown and logged; it is never
// taken for a first run: no list is started and a stored one stays.
TEST_P(E2eDropFileMissing, IsReportedAndLoggedAndStartsNoList) {
  const MissingCase& c = GetParam();
  DriveTree tree;
  const Board board;
  SetUpDropBoard(tree, board);
  tree.MakeDir("BBS/NODE1");
  if (c.stored_list) {
    tree.WriteFile(FilesOf(Mode::kSysInfo).plain, PlainBulletin(Mode::kSysInfo, board, {Entry(kDefaultTime, "X")}));
  }
  auto expected = tree.Files();

  const RunResult run = RunWithArguments(tree, {c.arg});

  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.number)) << run.err;
  EXPECT_TRUE(SameBytes(CallerStepOutput() + c.screen + ScreenErrorLine(c.number), run.out));
  expected["TOLVERR.LOG"] = c.screen + ErrorLogEntry("03-14-1996", "22:17:05", c.number);
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Missing, E2eDropFileMissing,
    ::testing::Values(
        MissingCase{"file_on_a_first_run", kDropDoor32, false, "FILE Not Found\r\n", 53},
        MissingCase{"file_with_a_stored_list", "/drop=node1\\chain.txt", true, "FILE Not Found\r\n", 53},
        MissingCase{"directory", "/DROP=C:\\BBS\\NODE9\\DOOR.SYS", true, "PATH Not Found\r\n", 76}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
