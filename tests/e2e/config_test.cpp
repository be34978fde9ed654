// End-to-end: the configuration file's checks and its numbered errors, each
// run in a drive tree with VORTELLA.CFG in C:\BBS, the working directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

// A valid configuration with one sysop name; the cases change single lines.
std::vector<std::string> ValidLines() {
  return {"1", "THE SYSOP", "C:\\BBS", "C:\\BBS\\TXT", "THE TEST BOARD", "123", "20"};
}

// The valid configuration with line `number` (1-based) replaced.
std::string WithLine(std::size_t number, const std::string& text) {
  std::vector<std::string> lines = ValidLines();
  lines.at(number - 1) = text;
  return ConfigText(lines);
}

// The valid configuration cut after its first `count` lines.
std::string FirstLines(std::size_t count) {
  std::vector<std::string> lines = ValidLines();
  lines.resize(count);
  return ConfigText(lines);
}

constexpr std::string_view kSysopCheck = "ERROR!  Max Sysop's names are 5\r\n";
constexpr std::string_view kColourCheck =
    "INVALID COLOR!  1 TO 7 ARE VALID\r\n"
    "ex. 123 is valid  ex. 129 is invalid because of the 9\r\n";
constexpr std::string_view kLengthCheck =
    "Number of names for the list must be between 1 and 50\r\n";

struct RejectionCase {
  const char* name;
  std::string config;
  std::string_view screen;
};

void PrintTo(const RejectionCase& c, std::ostream* os) { *os << c.name; }

class E2eConfigCheck : public ::testing::TestWithParam<RejectionCase> {};

// A rejected configuration: the banner, the check's lines, exit status 1,
// nothing logged and no file touched.
TEST_P(E2eConfigCheck, ShowsTheCheckMessageAndTouchesNoFile) {
  DriveTree tree;
  tree.WriteFile("BBS/VORTELLA.CFG", GetParam().config);
  const auto before = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_EQ(run.Status(), "exit 1") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + std::string(GetParam().screen), run.out));
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    SysopCount, E2eConfigCheck,
    ::testing::Values(
        // Check 1 comes right after line 1: nothing after it is needed.
        RejectionCase{"six_alone", "6\r\n", kSysopCheck},
        RejectionCase{"seven_with_text", WithLine(1, "7 sysops"), kSysopCheck},
        RejectionCase{"eight", WithLine(1, "8"), kSysopCheck},
        RejectionCase{"nine_without_line_end", "9", kSysopCheck},
        // Only the first character counts: 10 is one sysop, so the run goes
        // on to the list-length check.
        RejectionCase{"ten_is_one",
                      ConfigText({"10", "A", "C:\\BBS", "C:\\OUT", "BOARD", "123", "0"}),
                      kLengthCheck},
        // A letter, a blank or an empty line is no sysop at all: the next line
        // is the BBS directory and line 6 the list length.
        RejectionCase{"letter_is_none",
                      ConfigText({"X", "C:\\BBS", "C:\\OUT", "BOARD", "123", "0"}), kLengthCheck},
        RejectionCase{"blank_is_none",
                      ConfigText({" 2", "C:\\BBS", "C:\\OUT", "BOARD", "123", "0"}), kLengthCheck},
        RejectionCase{"empty_is_none",
                      ConfigText({"", "C:\\BBS", "C:\\OUT", "BOARD", "123", "0"}), kLengthCheck},
        // Positional: three names announced, two given; the BBS directory
        // becomes the third name and the list length "0" the colour line.
        RejectionCase{"fields_shift",
                      ConfigText({"3", "A", "B", "C:\\BBS", "C:\\OUT", "BOARD", "123", "0"}),
                      kColourCheck},
        // Five is the most that is allowed.
        RejectionCase{"five_allowed",
                      ConfigText({"5", "A", "B", "C", "D", "E", "C:\\BBS", "C:\\OUT", "BOARD",
                                  "123", "51"}),
                      kLengthCheck}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ColourLine, E2eConfigCheck,
    ::testing::Values(RejectionCase{"nine", WithLine(6, "129"), kColourCheck},
                      RejectionCase{"eight_first", WithLine(6, "823"), kColourCheck},
                      RejectionCase{"two_digits", WithLine(6, "12"), kColourCheck},
                      RejectionCase{"zero", WithLine(6, "012"), kColourCheck},
                      RejectionCase{"leading_blank", WithLine(6, " 123"), kColourCheck},
                      RejectionCase{"blank_inside", WithLine(6, "1 3"), kColourCheck},
                      RejectionCase{"point", WithLine(6, "1.3"), kColourCheck},
                      RejectionCase{"minus", WithLine(6, "-12"), kColourCheck},
                      RejectionCase{"letters", WithLine(6, "abc"), kColourCheck},
                      RejectionCase{"empty", WithLine(6, ""), kColourCheck},
                      // Checked before the list-length line is read.
                      RejectionCase{"last_line", FirstLines(5) + "129\r\n", kColourCheck},
                      RejectionCase{"before_bad_length",
                                    ConfigText({"1", "THE SYSOP", "C:\\BBS", "C:\\BBS\\TXT",
                                                "THE TEST BOARD", "128", "99"}),
                                    kColourCheck},
                      // Only the first three characters count; 1234 passes.
                      RejectionCase{"fourth_ignored",
                                    ConfigText({"1", "THE SYSOP", "C:\\BBS", "C:\\BBS\\TXT",
                                                "THE TEST BOARD", "1239", "0"}),
                                    kLengthCheck}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ListLength, E2eConfigCheck,
    ::testing::Values(RejectionCase{"zero", WithLine(7, "0"), kLengthCheck},
                      RejectionCase{"half", WithLine(7, "0.5"), kLengthCheck},
                      RejectionCase{"just_below_one", WithLine(7, "0.99"), kLengthCheck},
                      RejectionCase{"fifty_and_a_half", WithLine(7, "50.5"), kLengthCheck},
                      RejectionCase{"just_above_fifty", WithLine(7, "50.001"), kLengthCheck},
                      RejectionCase{"fifty_one", WithLine(7, "51"), kLengthCheck},
                      RejectionCase{"exponent_51", WithLine(7, "5.1E1"), kLengthCheck},
                      RejectionCase{"hex_51", WithLine(7, "&H33"), kLengthCheck},
                      RejectionCase{"negative", WithLine(7, "-20"), kLengthCheck},
                      RejectionCase{"tiny", WithLine(7, "1E-5"), kLengthCheck},
                      RejectionCase{"empty", WithLine(7, ""), kLengthCheck},
                      RejectionCase{"blanks", WithLine(7, "   "), kLengthCheck},
                      RejectionCase{"no_leading_number", WithLine(7, "x20"), kLengthCheck},
                      RejectionCase{"comment_first", WithLine(7, "; 20"), kLengthCheck},
                      RejectionCase{"without_line_end", FirstLines(6) + "51", kLengthCheck},
                      // Lines after the list length are never read.
                      RejectionCase{"lines_after", WithLine(7, "0") + "%\r\n1E999\r\n",
                                    kLengthCheck}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  std::string config;
  int number;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class E2eConfigError : public ::testing::TestWithParam<ErrorCase> {};

// A numbered error while the file is read: the banner, the screen's error
// line, and the log created at the root of drive C: with the dated error line
// and the support line.
TEST_P(E2eConfigError, IsShownAndLogged) {
  DriveTree tree;
  tree.WriteFile("BBS/VORTELLA.CFG", GetParam().config);
  auto expected_files = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_EQ(run.Status(), "exit " + std::to_string(GetParam().number)) << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + ScreenErrorLine(GetParam().number), run.out));
  expected_files["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", GetParam().number);
  EXPECT_TRUE(SameFiles(expected_files, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    EndOfFile62, E2eConfigError,
    ::testing::Values(ErrorCase{"empty_file", "", 62},
                      ErrorCase{"after_line_1", FirstLines(1), 62},
                      ErrorCase{"after_the_name", FirstLines(2), 62},
                      ErrorCase{"after_the_colour_line", FirstLines(6), 62},
                      ErrorCase{"names_missing", ConfigText({"4", "A", "B"}), 62},
                      ErrorCase{"ctrl_z_before_the_length", FirstLines(6) + "\x1a" "20\r\n", 62},
                      // LF alone ends no line: the whole file is line 1.
                      ErrorCase{"lf_line_ends",
                                "1\nTHE SYSOP\nC:\\BBS\nC:\\BBS\\TXT\nTHE TEST BOARD\n123\n20\n",
                                62}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    EmptyDirectory5, E2eConfigError,
    ::testing::Values(ErrorCase{"bbs_empty", WithLine(3, ""), 5},
                      ErrorCase{"bbs_blanks", WithLine(3, "   "), 5},
                      ErrorCase{"bbs_only_semicolon", WithLine(3, ";"), 5},
                      ErrorCase{"bbs_only_comment", WithLine(3, "  ; the BBS"), 5},
                      ErrorCase{"output_empty", WithLine(4, ""), 5},
                      ErrorCase{"output_only_comment", WithLine(4, "; output"), 5},
                      // Found before the bad colour line is looked at.
                      ErrorCase{"before_bad_colour",
                                ConfigText({"0", "C:\\BBS", "", "BOARD", "999", "20"}), 5}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TypeMark13, E2eConfigError,
    ::testing::Values(ErrorCase{"sysop_count", WithLine(1, "%"), 13},
                      ErrorCase{"sysop_count_with_digit", WithLine(1, "%3"), 13},
                      ErrorCase{"colour_first", WithLine(6, "%23"), 13},
                      ErrorCase{"colour_second", WithLine(6, "1%3"), 13},
                      ErrorCase{"colour_third", WithLine(6, "12%"), 13},
                      // All three digits are taken before any is judged.
                      ErrorCase{"after_a_bad_digit", WithLine(6, "9%1"), 13}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Overflow6, E2eConfigError,
    ::testing::Values(ErrorCase{"beyond_single", WithLine(7, "1E100"), 6},
                      ErrorCase{"beyond_double", WithLine(7, "1E999"), 6},
                      ErrorCase{"negative_beyond_single", WithLine(7, "-1E100"), 6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
