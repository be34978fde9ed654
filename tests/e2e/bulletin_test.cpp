// End-to-end: recorded runs and the two bulletins they write, in both modes:
// the worked example byte for byte, the first run, a run of callers building
// the list, the list length, and a bulletin that cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

const std::string kNew = "03-14-1996 22:17:05 DARO DIRA";
const std::vector<std::string> kStoredThree = {"03-14-1996 21:02:44 RURAD RODA",
                                               "03-14-1996 19:40:10 VORED VAZU",
                                               "03-13-1996 18:05:33 JOHN DOE"};

std::string ModeParamName(const ::testing::TestParamInfo<Mode>& info) {
  return ModeName(info.param);
}

// The worked example, written out byte by byte: three stored entries, list
// length 3, so JOHN DOE drops out.
std::string WorkedPlain(std::string_view footer) {
  return "\x0c" "Ver 4.0  Last 3 CALLERS on THE ARK\r\n"
         " \r\n"
         "03-14-1996 22:17:05 DARO DIRA\r\n"
         "03-14-1996 21:02:44 RURAD RODA\r\n"
         "03-14-1996 19:40:10 VORED VAZU\r\n"
         "\r" + std::string(footer) + "\r\n";
}

std::string WorkedColour(std::string_view footer) {
  return "\x0c\x1b[1;31m" "Ver 4.0  Last 3 CALLERS on THE ARK\r\n"
         " \r\n"
         "\x1b[1;32m" "03-14-1996 22:17:05 DARO DIRA\r\n"
         "03-14-1996 21:02:44 RURAD RODA\r\n"
         "03-14-1996 19:40:10 VORED VAZU\r\n"
         "\r\x1b[1;33m" + std::string(footer) + "\x1b[0m\r\n";
}

class E2eBulletinWorkedExample : public ::testing::TestWithParam<Mode> {};

TEST_P(E2eBulletinWorkedExample, WritesBothBulletinsByteForByte) {
  const Mode mode = GetParam();
  const ModeFiles files = FilesOf(mode);
  DriveTree tree;
  const Board board{.list_length = "3"};
  SetUpBoard(tree, board, mode, HostRecord(mode, "DARO DIRA"));
  tree.WriteFile(files.plain, PlainBulletin(mode, board, kStoredThree));
  tree.WriteFile(files.colour, ColourBulletin(mode, board, kStoredThree));
  auto expected = WithLock(tree.Files());

  const RunResult run = RunBoard(tree, mode);

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + " \r\n \r\n03-14-1996 22:17:05 DARO DIRA\r\n",
                        run.out));
  const std::string_view footer =
      mode == Mode::kLastUser
          ? "\n* By Tolv Brasker, BBS - 555-555-0142, Fido - 1:234/567\n\r\x01"
          : "\nPress (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567\x01";
  expected[files.plain] = WorkedPlain(footer);
  expected[files.colour] = WorkedColour(footer);
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(Modes, E2eBulletinWorkedExample,
                         ::testing::Values(Mode::kSysInfo, Mode::kLastUser), ModeParamName);

struct FirstRunCase {
  const char* name;
  std::vector<std::string> args;
  Mode mode;
  std::string system_name = "THE ARK";
  std::string colours = "123";
};

void PrintTo(const FirstRunCase& c, std::ostream* os) { *os << c.name; }

class E2eBulletinFirstRun : public ::testing::TestWithParam<FirstRunCase> {};

// No stored list yet: both bulletins of the mode are created with the one new
// entry, nothing is shown but the echo and no error log appears.
TEST_P(E2eBulletinFirstRun, CreatesBothBulletinsWithTheNewEntry) {
  const FirstRunCase& c = GetParam();
  DriveTree tree;
  const Board board{.system_name = c.system_name, .colours = c.colours};
  SetUpBoard(tree, board, c.mode, HostRecord(c.mode, "DARO DIRA"));
  const auto before = tree.Files();

  const RunResult run = tree.Run({.args = c.args, .working_dir = kBoardDir});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, c.mode, board, {kNew}), tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, E2eBulletinFirstRun,
    ::testing::Values(FirstRunCase{"no_arguments", {}, Mode::kSysInfo},
                      FirstRunCase{"colon_zero", {":0"}, Mode::kSysInfo},
                      FirstRunCase{"lower_case_colon_o", {":o"}, Mode::kLastUser},
                      FirstRunCase{"inside_a_word", {"C:OLD"}, Mode::kLastUser},
                      FirstRunCase{"second_argument", {"/X", "/c:opt"}, Mode::kLastUser},
                      FirstRunCase{"empty_system_name", {}, Mode::kSysInfo, ""},
                      FirstRunCase{"colours_by_place", {":O"}, Mode::kLastUser, "THE ARK", "746"}),
    [](const auto& info) { return std::string(info.param.name); });

class E2eBulletinSequence : public ::testing::TestWithParam<Mode> {};

// Callers one after another, each run reading back what the run before wrote:
// the list grows by the new entry until the list length, then the oldest
// drops off. A caller listed again after someone else is listed again.
TEST_P(E2eBulletinSequence, EachRunReadsBackTheListTheRunBeforeWrote) {
  const Mode mode = GetParam();
  DriveTree tree;
  const Board board{.list_length = "4"};
  SetUpBoard(tree, board, mode, "");
  struct Call {
    const char* time;
    const char* name;
  };
  const Call calls[] = {{"1996-03-14 08:00:01", "ALICE ARNE"}, {"1996-03-14 09:10:11", "BOB BAKER"},
                        {"1996-03-14 10:20:21", "ALICE ARNE"}, {"1996-03-15 00:00:00", "CAROL CYR"},
                        {"1996-12-31 23:59:59", "DAVE DORN"},  {"1997-01-01 00:00:00", "ERIN EKE"}};
  std::vector<std::string> list;
  for (const Call& call : calls) {
    SCOPED_TRACE(std::string(call.name) + " at " + call.time);
    tree.WriteFile(FilesOf(mode).host, HostRecord(mode, call.name));
    const auto before = tree.Files();

    const RunResult run = RunBoard(tree, mode, call.time);

    list.insert(list.begin(), Entry(call.time, call.name));
    if (list.size() > 4) list.resize(4);
    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_TRUE(SameBytes(RecordedOutput(list.front()), run.out));
    EXPECT_TRUE(SameFiles(WithBulletins(before, mode, board, list), tree.Files()));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, E2eBulletinSequence,
                         ::testing::Values(Mode::kSysInfo, Mode::kLastUser), ModeParamName);

std::vector<std::string> NumberedEntries(int count) {
  std::vector<std::string> entries;
  for (int i = 1; i <= count; ++i) {
    const std::string minute = std::to_string(159 - i).substr(1);  // 58 down to 09
    const std::string number = std::to_string(100 + i).substr(1);  // 01 up to 50
    entries.push_back("03-13-1996 10:" + minute + ":00 CALLER " + number);
  }
  return entries;
}

struct LengthCase {
  const char* name;
  const char* list_length;
  int stored;
  int shown;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class E2eBulletinListLength : public ::testing::TestWithParam<LengthCase> {};

// Only the whole part of the list length counts as entry lines; the header
// shows the length as it was configured, fraction included.
TEST_P(E2eBulletinListLength, ShowsTheNewestEntriesUpToTheLength) {
  const LengthCase& c = GetParam();
  DriveTree tree;
  const Board board{.list_length = c.list_length};
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "DARO DIRA"));
  const std::vector<std::string> stored = NumberedEntries(c.stored);
  tree.WriteFile(FilesOf(Mode::kSysInfo).plain, PlainBulletin(Mode::kSysInfo, board, stored));
  const auto before = tree.Files();

  const RunResult run = RunBoard(tree, Mode::kSysInfo);

  std::vector<std::string> shown = {kNew};
  shown.insert(shown.end(), stored.begin(), stored.begin() + (c.shown - 1));
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, board, shown), tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, E2eBulletinListLength,
    ::testing::Values(LengthCase{"three_of_six", "3", 5, 3},
                      LengthCase{"ten_and_a_half_of_eleven", "10.5", 10, 10},
                      LengthCase{"ten_and_a_half_of_twelve", "10.5", 11, 10},
                      LengthCase{"one_and_a_half_of_four", "1.5", 3, 1},
                      LengthCase{"fifty_of_fifty", "50", 49, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// Bulletins stored under lower-case names are the bulletins: they are read,
// rewritten under the names they have, and no second pair appears.
TEST(E2eBulletinNames, LowerCaseBulletinsAreRewrittenUnderTheirNames) {
  DriveTree tree;
  const Board board;
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "DARO DIRA"));
  tree.WriteFile("BBS/TXT/vortella.asc", PlainBulletin(Mode::kSysInfo, board, kStoredThree));
  tree.WriteFile("BBS/TXT/Vortella.Ans", "OLD COLOUR BULLETIN\r\n");
  auto expected = WithLock(tree.Files());

  const RunResult run = RunBoard(tree, Mode::kSysInfo);

  std::vector<std::string> list = {kNew};
  list.insert(list.end(), kStoredThree.begin(), kStoredThree.end());
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew), run.out));
  expected["BBS/TXT/vortella.asc"] = PlainBulletin(Mode::kSysInfo, board, list);
  expected["BBS/TXT/Vortella.Ans"] = ColourBulletin(Mode::kSysInfo, board, list);
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

// Stand-ins that killed runs left beside the bulletins are cleared away by
// the next replacement, and only they: a sysop's hidden copy of a bulletin,
// or a name merely like a stand-in's (a tag of six letters or digits after
// it too), stays.
TEST(E2eBulletinStandIns, OnlyTheProgramsOwnAreRemoved) {
  DriveTree tree;
  const Board board;
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "DARO DIRA"));
  tree.WriteFile("BBS/TXT/VORTELLA.ASC", PlainBulletin(Mode::kSysInfo, board, kStoredThree));
  tree.WriteFile("BBS/TXT/.VORTELLA.ASC.vortella-new", "LEFT BY A KILLED RUN");
  tree.WriteFile("BBS/TXT/.VORTELLA.ANS.vortella-new", "LEFT BY A KILLED RUN");
  for (const char* kept : {".VORTELLA.ASC.old", ".VORTELLA.ASC.backup1", ".VORTELLA.ASC.vortella-new-abc",
                           ".VORTELLA.ASC.vortella-new-a1b2c3d", ".VORTELLA.ANS.vortella-new-a1b2c!",
                           ".VORTELLA.ANS.vortella-new-x9Y8z7"}) {
    tree.WriteFile(std::string("BBS/TXT/") + kept, "THE SYSOP'S OWN");
  }
  auto expected = tree.Files();
  expected.erase("BBS/TXT/.VORTELLA.ASC.vortella-new");
  expected.erase("BBS/TXT/.VORTELLA.ANS.vortella-new");

  const RunResult run = RunBoard(tree, Mode::kSysInfo);

  std::vector<std::string> list = {kNew};
  list.insert(list.end(), kStoredThree.begin(), kStoredThree.end());
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(expected, Mode::kSysInfo, board, list), tree.Files()));
}

struct RefusedCase {
  const char* name;
  Mode mode;
  bool stored;         // a stored list from an earlier run is there
  bool plain_refused;  // the plain bulletin is read-only, else the colour one
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class E2eBulletinRefused : public ::testing::TestWithParam<RefusedCase> {};

// A read-only bulletin stops the run with error 75 after the echo. What had
// been written to it is thrown away, and nothing else is left in the output
// directory. The store goes into place before the colour bulletin is
// opened: a read-only plain bulletin keeps both bulletins as they were, a
// read-only colour bulletin keeps only itself, and the call is stored.
TEST_P(E2eBulletinRefused, ReportsError75AndKeepsTheOldFiles) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  const RefusedCase& c = GetParam();
  const ModeFiles files = FilesOf(c.mode);
  DriveTree tree;
  const Board board;
  SetUpBoard(tree, board, c.mode, HostRecord(c.mode, "DARO DIRA"));
  if (c.stored) tree.WriteFile(files.plain, PlainBulletin(c.mode, board, kStoredThree));
  tree.WriteFile(files.colour, ColourBulletin(c.mode, board, kStoredThree));
  tree.Chmod(c.plain_refused ? files.plain : files.colour, 0444);
  auto expected = WithLock(tree.Files());

  const RunResult run = RunBoard(tree, c.mode, kDefaultTime, /*unprivileged=*/true);

  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew) + ScreenErrorLine(75), run.out));
  expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 75);
  if (!c.plain_refused) {
    std::vector<std::string> list = {kNew};
    if (c.stored) list.insert(list.end(), kStoredThree.begin(), kStoredThree.end());
    expected[files.plain] = PlainBulletin(c.mode, board, list);
  }
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    ReadOnly, E2eBulletinRefused,
    ::testing::Values(RefusedCase{"colour_on_the_first_run", Mode::kSysInfo, false, false},
                      RefusedCase{"colour_on_a_later_run", Mode::kSysInfo, true, false},
                      RefusedCase{"colour_on_a_later_run_last_user", Mode::kLastUser, true, false},
                      RefusedCase{"plain_on_a_later_run", Mode::kSysInfo, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
