// End-to-end: reading the stored list back from the plain bulletin when it is
// not as VORTELLA left it, and the errors that stop a run on its way to the
// list (an empty store, missing directories).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

using namespace std::string_literals;

const std::string kNew = "03-14-1996 22:17:05 DARO DIRA";
const std::string kE1 = "03-14-1996 21:02:44 RURAD RODA";
const std::string kE2 = "03-14-1996 19:40:10 VORED VAZU";
const std::string kE3 = "03-13-1996 18:05:33 JOHN DOE";

// The header and the blank line of a stored bulletin.
const std::string kFirstTwo = "\x0c" "Ver 4.0  Last 20 CALLERS on THE ARK\r\n \r\n";
const std::string kFooter = "\r" + std::string(kSysInfoFooter) + "\r\n";

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

const std::string kStoredThree = kFirstTwo + Lines({kE1, kE2, kE3}) + kFooter;

std::string HandMadeLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "HAND-MADE LINE %02d", i);
    lines.emplace_back(line);
  }
  return Lines(lines);
}

std::vector<std::string> HandMadeEntries(int count) {
  std::vector<std::string> entries = {kNew};
  for (int i = 1; i < count; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "HAND-MADE LINE %02d", i);
    entries.emplace_back(line);
  }
  return entries;
}

struct StoreCase {
  const char* name;
  std::string stored;
  std::vector<std::string> written;  // the entry lines of the new bulletins
  const char* list_length = "20";
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class E2eStoredList : public ::testing::TestWithParam<StoreCase> {};

// The reader skips two lines, takes every line after them and discounts the
// last two, whatever they hold.
TEST_P(E2eStoredList, IsReadBackLineByLine) {
  const StoreCase& c = GetParam();
  DriveTree tree;
  const Board board{.list_length = c.list_length};
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "DARO DIRA"));
  tree.WriteFile(FilesOf(Mode::kSysInfo).plain, c.stored);
  const auto before = tree.Files();

  const RunResult run = RunBoard(tree, Mode::kSysInfo);

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, board, c.written), tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, E2eStoredList,
    ::testing::Values(
        // Fewer than two lines after the first two: no entry line at all, not
        // even the new one.
        StoreCase{"first_two_lines_only", kFirstTwo, {}},
        StoreCase{"one_line_after_the_first_two", kFirstTwo + Lines({kE1}), {}},
        // Without its footer the two oldest entries are taken for it.
        StoreCase{"footer_removed", kFirstTwo + Lines({kE1, kE2, kE3}), {kNew, kE1}},
        // A line after the footer: the footer's empty line becomes an entry.
        StoreCase{"extra_line_after_the_footer", kStoredThree + "EXTRA LINE\r\n",
                  {kNew, kE1, kE2, kE3, ""}},
        StoreCase{"ctrl_z_after_the_last_line_end", kStoredThree + "\x1a", {kNew, kE1, kE2, kE3}},
        StoreCase{"ctrl_z_then_more_lines", kStoredThree + "\x1a" + Lines({"GHOST", "GHOST"}),
                  {kNew, kE1, kE2, kE3}},
        StoreCase{"last_line_end_missing", kStoredThree.substr(0, kStoredThree.size() - 2),
                  {kNew, kE1, kE2, kE3}},
        // A CR inside an entry splits it in two; an LF stays inside; a zero
        // byte is dropped; a Ctrl-Z ends the list in the middle of the entry.
        StoreCase{"cr_inside_an_entry",
                  kFirstTwo + Lines({"03-14-1996 21:02:44 RURAD\rRODA", kE2, kE3}) + kFooter,
                  {kNew, "03-14-1996 21:02:44 RURAD", "RODA", kE2, kE3}},
        StoreCase{"lf_inside_an_entry",
                  kFirstTwo + Lines({"03-14-1996 21:02:44 RURAD\nRODA", kE2, kE3}) + kFooter,
                  {kNew, "03-14-1996 21:02:44 RURAD\nRODA", kE2, kE3}},
        StoreCase{"zero_byte_inside_an_entry",
                  kFirstTwo + Lines({"03-14-1996 21:02:44 RURAD\0RODA"s, kE2, kE3}) + kFooter,
                  {kNew, "03-14-1996 21:02:44 RURADRODA", kE2, kE3}},
        StoreCase{"ctrl_z_inside_an_entry",
                  kFirstTwo + Lines({kE1, "03-14-1996 19:40:10 VORED\x1aVAZU", kE3}) + kFooter,
                  {kNew}},
        // Lines are read until the last slot is filled: 53 of the 58.
        StoreCase{"sixty_lines", kFirstTwo + HandMadeLines(58), HandMadeEntries(50), "50"}),
    [](const auto& info) { return std::string(info.param.name); });

// A store of the first two lines only gives bulletins without any entry
// line; those carry a footer again, so the next run lists its caller alone.
TEST(E2eStoredListRecovers, FromTheFirstTwoLinesOnTheNextRun) {
  DriveTree tree;
  const Board board;
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "DARO DIRA"));
  tree.WriteFile("BBS/TXT/VORTELLA.ASC", kFirstTwo);

  const RunResult first = RunBoard(tree, Mode::kSysInfo);

  EXPECT_EQ(first.Status(), "exit 0") << first.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew), first.out));
  EXPECT_TRUE(SameBytes(kFirstTwo + kFooter, tree.ReadFile("BBS/TXT/VORTELLA.ASC")));
  EXPECT_TRUE(SameBytes("\x0c\x1b[1;31m" "Ver 4.0  Last 20 CALLERS on THE ARK\r\n \r\n"
                        "\x1b[1;32m\r\x1b[1;33m" + std::string(kSysInfoFooter) + "\x1b[0m\r\n",
                        tree.ReadFile("BBS/TXT/VORTELLA.ANS")));

  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "RURAD RODA"));
  const auto before = tree.Files();
  const RunResult second = RunBoard(tree, Mode::kSysInfo, "1996-03-15 07:00:00");

  const std::string entry = "03-15-1996 07:00:00 RURAD RODA";
  EXPECT_EQ(second.Status(), "exit 0") << second.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(entry), second.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, board, {entry}), tree.Files()));
}

struct StopCase {
  const char* name;
  Board board;
  std::optional<std::string> stored;  // the plain bulletin; nullopt: none
  bool stored_is_directory;
  int number;
  bool path_not_found;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class E2eCallerListStop : public ::testing::TestWithParam<StopCase> {};

// The error is shown after the two one-blank lines and logged; no bulletin is
// written and the host file is not created where the directory is missing.
TEST_P(E2eCallerListStop, ReportsTheErrorAndWritesNoBulletin) {
  const StopCase& c = GetParam();
  DriveTree tree;
  SetUpBoard(tree, c.board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "DARO DIRA"));
  if (c.stored) tree.WriteFile("BBS/TXT/VORTELLA.ASC", *c.stored);
  if (c.stored_is_directory) tree.MakeDir("BBS/TXT/VORTELLA.ASC");
  auto expected = tree.Files();

  const RunResult run = RunBoard(tree, Mode::kSysInfo);

  const std::string path_line = c.path_not_found ? "PATH Not Found\r\n" : "";
  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.number)) << run.err;
  EXPECT_TRUE(SameBytes(CallerStepOutput() + path_line + ScreenErrorLine(c.number), run.out));
  expected["TOLVERR.LOG"] = path_line + ErrorLogEntry("03-14-1996", "22:17:05", c.number);
  if (!c.path_not_found) expected = WithLock(expected);
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, E2eCallerListStop,
    ::testing::Values(
        StopCase{"empty_store", Board{}, "", false, 62, false},
        StopCase{"store_of_one_line", Board{}, "\x0c" "Ver 4.0  Last 20 CALLERS on THE ARK\r\n",
                 false, 62, false},
        StopCase{"store_is_a_directory", Board{}, std::nullopt, true, 75, false},
        StopCase{"output_directory_missing", Board{.output_dir = "C:\\BBS\\NOTXT"}, std::nullopt,
                 false, 76, true},
        StopCase{"bbs_directory_missing", Board{.bbs_dir = "C:\\NOBBS"}, std::nullopt, false, 76,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
