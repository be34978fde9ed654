// End-to-end: the caller's name from the host file of each mode, the runs
// that end for want of a name, and the two screenings that keep a call out of
// the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

using namespace std::string_literals;

// One host file and the name a run must find in it. The record reaches the tree as given, so a row
// can hold a file shorter or longer than the real record.
struct HostCase {
  const char* name;
  Mode mode;
  std::string record;  // the whole host file
  std::string caller;  // the name it gives
  bool read_only = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class E2eCallerName : public ::testing::TestWithParam<HostCase> {};

// The name goes into the echo (but for 0xFF, which the console drops) and
// into both bulletins of a first run as the record holds it, without its
// zero bytes (listed_name_test.cpp has the other bytes a name loses); the
// host file is untouched.
TEST_P(E2eCallerName, IsTakenFromTheHostFile) {
  const HostCase& c = GetParam();
  if (c.read_only && !CanDropPrivileges()) {
    GTEST_SKIP() << "needs root to run as the unprivileged user";
  }
  DriveTree tree;
  const Board board;
  SetUpBoard(tree, board, c.mode, c.record);
  if (c.read_only) tree.Chmod(FilesOf(c.mode).host, 0444);
  const auto before = tree.Files();

  const RunResult run = RunBoard(tree, c.mode, kDefaultTime, c.read_only);

  const std::string entry = Entry(kDefaultTime, c.caller);
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(entry), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, c.mode, board, {entry}), tree.Files()));
}

// 26 letters and 10 digits fill the 36-byte LASTUSER name exactly. The hundred-byte row adds 64
// more bytes, none of which may reach the name.
const std::string k36 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Exactly 35 bytes, the most a SYSINFO name can hold: a length byte of 200 still gives these 35
// and nothing from behind the field.
const std::string k35 = "THE WHOLE FIELD OF THIRTY-FIVE BYTE";

INSTANTIATE_TEST_SUITE_P(
    HostFiles, E2eCallerName,
    ::testing::Values(
        HostCase{"last_user_trailing_zeros", Mode::kLastUser, LastUserRecord("JOHN DOE"),
                 "JOHN DOE"},
        HostCase{"last_user_trailing_blanks_kept", Mode::kLastUser,
                 LastUserRecord("JOHN DOE" + std::string(28, ' ')),
                 "JOHN DOE" + std::string(28, ' ')},
        HostCase{"last_user_zero_byte_inside", Mode::kLastUser, LastUserRecord("JOHN\0DOE"s),
                 "JOHNDOE"},
        HostCase{"last_user_five_bytes", Mode::kLastUser, "ALICE", "ALICE"},
        HostCase{"last_user_hundred_bytes", Mode::kLastUser, k36 + std::string(64, '#'), k36},
        HostCase{"last_user_byte_ff", Mode::kLastUser, LastUserRecord("ZO\xff" "E"), "ZO\xff" "E"},
        HostCase{"last_user_read_only", Mode::kLastUser, LastUserRecord("JOHN DOE"), "JOHN DOE",
                 true},
        HostCase{"sys_info_length_three", Mode::kSysInfo, SysInfoRecord("BOBBY", 3), "BOB"},
        HostCase{"sys_info_length_200", Mode::kSysInfo, SysInfoRecord(k35, 200), k35},
        HostCase{"sys_info_zero_byte_inside", Mode::kSysInfo, SysInfoRecord("AL\0EX"s, 5), "ALEX"},
        // The length byte counts past the short file's end: its zero fill.
        HostCase{"sys_info_seven_bytes", Mode::kSysInfo, "\x01\x02\x03\x04\x05JO", "JO"},
        HostCase{"sys_info_read_only", Mode::kSysInfo, SysInfoRecord("BOBBY", 5), "BOBBY", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoNameCase {
  const char* name;
  Mode mode;
  std::optional<std::string> record;  // nullopt: no host file
};

void PrintTo(const NoNameCase& c, std::ostream* os) { *os << c.name; }

class E2eCallerNoName : public ::testing::TestWithParam<NoNameCase> {};

// A host file without a name, empty or missing: the mode's message, nothing
// logged, no bulletin; a missing host file is left behind empty.
TEST_P(E2eCallerNoName, ShowsTheHostFileMessage) {
  const NoNameCase& c = GetParam();
  const ModeFiles files = FilesOf(c.mode);
  DriveTree tree;
  SetUpBoard(tree, Board{}, c.mode, c.record.value_or(""));
  if (!c.record) std::filesystem::remove(tree.HostPath(files.host));
  auto expected = tree.Files();
  expected[files.host] = c.record.value_or("");

  const RunResult run = RunBoard(tree, c.mode);

  const std::string message = c.mode == Mode::kLastUser
                                  ? "LASTUSER.BBS File Not Found in BBS Directory\r\n"
                                  : "SYSINFO.BBS File Not Found in BBS Directory\r\n";
  EXPECT_EQ(run.Status(), "exit 1") << run.err;
  EXPECT_TRUE(SameBytes(CallerStepOutput() + message, run.out));
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    HostFiles, E2eCallerNoName,
    ::testing::Values(NoNameCase{"sys_info_length_zero", Mode::kSysInfo, SysInfoRecord("BOBBY", 0)},
                      NoNameCase{"sys_info_empty", Mode::kSysInfo, ""},
                      NoNameCase{"sys_info_zero_bytes_only", Mode::kSysInfo, SysInfoRecord("", 9)},
                      NoNameCase{"sys_info_length_past_a_short_file", Mode::kSysInfo, "\x01\x02\x03\x04\x05"},
                      NoNameCase{"sys_info_missing", Mode::kSysInfo, std::nullopt},
                      NoNameCase{"last_user_all_zeros", Mode::kLastUser, LastUserRecord("")},
                      NoNameCase{"last_user_missing", Mode::kLastUser, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// No caller that a row expects to be listed may occur in the first of these lines, or the run
// would refuse it as a repeat.
const std::vector<std::string> kStored = {"03-14-1996 21:02:44 RURAD RODA",
                                          "03-14-1996 19:40:10 VORED VAZU"};

struct SysopCase {
  const char* name;
  std::vector<std::string> sysops;
  std::string caller;
  bool greeted;
  bool first_run = false;  // no stored list yet
  std::string listed = {};  // the name as greeted or listed, where it is not the caller's as read
};

void PrintTo(const SysopCase& c, std::ostream* os) { *os << c.name; }

class E2eSysopScreening : public ::testing::TestWithParam<SysopCase> {};

// A sysop's call is greeted once, with the name as read, and changes no file
// (on the first run no bulletin appears); any other call is listed.
TEST_P(E2eSysopScreening, GreetsTheSysopAndListsEveryoneElse) {
  const SysopCase& c = GetParam();
  DriveTree tree;
  const Board board{.sysops = c.sysops};
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, c.caller));
  if (!c.first_run) {
    tree.WriteFile("BBS/TXT/VORTELLA.ASC", PlainBulletin(Mode::kSysInfo, board, kStored));
  }
  const auto before = tree.Files();

  const RunResult run = RunBoard(tree, Mode::kSysInfo);

  const std::string listed = c.listed.empty() ? c.caller : c.listed;
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  if (c.greeted) {
    EXPECT_TRUE(SameBytes(CallerStepOutput() + " \r\nHELLO THERE " + listed +
                              " from Tolv Brasker!\r\n \r\n",
                          run.out));
    EXPECT_TRUE(SameFiles(before, tree.Files()));
  } else {
    std::vector<std::string> list = {Entry(kDefaultTime, listed)};
    if (!c.first_run) list.insert(list.end(), kStored.begin(), kStored.end());
    EXPECT_TRUE(SameBytes(RecordedOutput(list.front()), run.out));
    EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, board, list), tree.Files()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sysops, E2eSysopScreening,
    ::testing::Values(
        SysopCase{"case_blind", {"John Doe"}, "JOHN DOE", true},
        SysopCase{"name_as_read", {"JOHN DOE"}, "john Doe", true},
        SysopCase{"second_of_two", {"THE SYSOP", "JOHN DOE"}, "JOHN DOE", true},
        SysopCase{"fifth_of_five", {"A", "B", "C", "D", "JOHN DOE"}, "JOHN DOE", true},
        SysopCase{"two_match_one_greeting", {"JOHN DOE", "john doe"}, "John Doe", true},
        SysopCase{"on_the_first_run", {"JOHN DOE"}, "JOHN DOE", true, true},
        SysopCase{"trailing_blank_differs", {"JOHN DOE"}, "JOHN DOE ", false},
        SysopCase{"part_of_the_name", {"JOHN DOE"}, "JOHN", false},
        SysopCase{"high_bytes_are_not_letters", {"REN\xc9"}, "REN\xe9", false},
        SysopCase{"no_sysops", {}, "JOHN DOE", false, true},
        // The sysop names are held against the name as it is listed.
        SysopCase{"name_as_listed", {"?hangup@"}, "@HANGUP@", true, false, "?HANGUP@"},
        SysopCase{"name_before_the_listing", {"@HANGUP@"}, "@HANGUP@", false, false, "?HANGUP@"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PreviousCase {
  const char* name;
  Mode mode;
  std::vector<std::string> stored;  // newest first
  std::string caller;
  bool refused;
};

void PrintTo(const PreviousCase& c, std::ostream* os) { *os << c.name; }

class E2ePreviousCallerScreening : public ::testing::TestWithParam<PreviousCase> {};

// A caller whose name occurs, case and all, anywhere in the newest stored
// line is not listed again: the notice ends standard output without a line
// end and no file changes.
TEST_P(E2ePreviousCallerScreening, RefusesANameFoundInTheNewestEntry) {
  const PreviousCase& c = GetParam();
  DriveTree tree;
  const Board board;
  SetUpBoard(tree, board, c.mode, HostRecord(c.mode, c.caller));
  // Both bulletins are there beforehand, so a refused run that rewrote either one would be
  // noticed.
  tree.WriteFile(FilesOf(c.mode).plain, PlainBulletin(c.mode, board, c.stored));
  tree.WriteFile(FilesOf(c.mode).colour, ColourBulletin(c.mode, board, c.stored));
  const auto before = tree.Files();

  const RunResult run = RunBoard(tree, c.mode);

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  // Unlike a sysop's call, a repeat is found only once the stored list has been read, which
  // happens under the lock, so the lock file is the one addition to the tree.
  if (c.refused) {
    EXPECT_TRUE(SameBytes(
        CallerStepOutput() + c.caller + " Was the previous Caller and won't be added again",
        run.out));
    EXPECT_TRUE(SameFiles(WithLock(before), tree.Files()));
  } else {
    std::vector<std::string> list = {Entry(kDefaultTime, c.caller)};
    list.insert(list.end(), c.stored.begin(), c.stored.end());
    EXPECT_TRUE(SameBytes(RecordedOutput(list.front()), run.out));
    EXPECT_TRUE(SameFiles(WithBulletins(before, c.mode, board, list), tree.Files()));
  }
}

const std::string kJohn = "03-14-1996 21:02:44 JOHN DOE";
const std::string kVored = "03-14-1996 19:40:10 VORED VAZU";

// The name is looked for in the line, not the line in the name, so JOHN DOE JR and a name with a
// trailing blank are listed. Date and time are searched as well: "12" is found in 03-12-1996, and
// that row has its own entry because kJohn holds no "12". The last row swaps the two entries,
// leaving JOHN DOE in the second line, where it does not count.
INSTANTIATE_TEST_SUITE_P(
    NewestEntry, E2ePreviousCallerScreening,
    ::testing::Values(
        PreviousCase{"whole_name", Mode::kSysInfo, {kJohn, kVored}, "JOHN DOE", true},
        PreviousCase{"whole_name_last_user", Mode::kLastUser, {kJohn, kVored}, "JOHN DOE", true},
        PreviousCase{"first_part", Mode::kSysInfo, {kJohn, kVored}, "JOHN", true},
        PreviousCase{"last_part", Mode::kSysInfo, {kJohn, kVored}, "DOE", true},
        PreviousCase{"bytes_across_the_blank", Mode::kSysInfo, {kJohn, kVored}, "N D", true},
        PreviousCase{"digits_of_the_date", Mode::kSysInfo, {"03-12-1996 21:02:44 JOHN DOE"}, "12",
                     true},
        PreviousCase{"case_differs", Mode::kSysInfo, {kJohn, kVored}, "john doe", false},
        PreviousCase{"longer_name", Mode::kSysInfo, {kJohn, kVored}, "JOHN DOE JR", false},
        PreviousCase{"trailing_blank", Mode::kSysInfo, {kJohn, kVored}, "JOHN DOE ", false},
        PreviousCase{"only_the_newest_is_searched", Mode::kSysInfo, {kVored, kJohn}, "JOHN DOE",
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
