// End-to-end: the run from start-up to its end when it stops before the
// callers are looked at: the missing configuration, other failures while the
// configuration is opened, two failing runs in a row, and the fatal report
// when the error log cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

// The configuration is looked for in the working directory only; the log
// goes to the root of the drive, however deep the working directory lies.
TEST(E2eRun, MissingConfigurationIsReportedAndLoggedAtTheDriveRoot) {
  DriveTree tree;
  tree.WriteFile("VORTELLA.CFG", "9\r\n");  // not the current directory's
  tree.MakeDir("BBS/NODE1");
  auto expected_files = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS/NODE1"});

  EXPECT_EQ(run.Status(), "exit 53") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + std::string(kConfigMissingScreen), run.out));
  expected_files["TOLVERR.LOG"] = kConfigMissingLog;
  EXPECT_TRUE(SameFiles(expected_files, tree.Files()));
}

// Names are matched without regard to case: a configuration stored in lower
// case is the configuration.
TEST(E2eRun, ConfigurationNameInLowerCaseIsFound) {
  DriveTree tree;
  tree.WriteFile("BBS/vortella.cfg", "6\r\n");
  const auto before = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_EQ(run.Status(), "exit 1") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + "ERROR!  Max Sysop's names are 5\r\n", run.out));
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

// A configuration that is there but cannot be read is an ordinary numbered
// error at stage 0, not a missing configuration.
TEST(E2eRun, ConfigurationThatIsADirectoryIsError75) {
  DriveTree tree;
  tree.MakeDir("BBS/VORTELLA.CFG");

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + ScreenErrorLine(75), run.out));
  EXPECT_TRUE(SameFiles({{"TOLVERR.LOG", ErrorLogEntry("03-14-1996", "22:17:05", 75)}},
                        tree.Files()));
}

TEST(E2eRun, UnreadableConfigurationIsError75) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  tree.WriteFile("BBS/VORTELLA.CFG", ConfigText({"9"}), 0200);
  auto expected_files = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true});

  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + ScreenErrorLine(75), run.out));
  expected_files["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 75);
  EXPECT_TRUE(SameFiles(expected_files, tree.Files()));
}

// The current drive is the mapped drive that holds the working directory, the
// deepest one when they nest, and the log goes to its root.
TEST(E2eRun, LogGoesToTheRootOfTheCurrentDrive) {
  DriveTree tree;
  tree.MakeDir("D/BBS");
  const RunResult run = tree.Run({.working_dir = "D/BBS",
                                  .extra_env = {"VORTELLA_DRIVE_D=" + tree.HostPath("D")}});

  EXPECT_EQ(run.Status(), "exit 53") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + std::string(kConfigMissingScreen), run.out));
  EXPECT_TRUE(SameFiles({{"D/TOLVERR.LOG", std::string(kConfigMissingLog)}}, tree.Files()));
}

// Each run appends its own complete group of lines, dated when that run's
// trap wrote them. The second clock stands at half a second, which rounds up.
TEST(E2eRun, TwoFailingRunsAppendTwoGroups) {
  DriveTree tree;
  tree.WriteFile("BBS/VORTELLA.CFG", ConfigText({"0", "C:\\BBS"}));
  const RunResult first = tree.Run({.working_dir = "BBS", .frozen_time = "1996-03-05 09:07:04"});
  tree.WriteFile("BBS/VORTELLA.CFG", ConfigText({"0", "C:\\BBS", " ; none", "BOARD", "123", "9"}));
  const RunResult second =
      tree.Run({.working_dir = "BBS", .frozen_time = "1996-03-15 08:09:10.5"});

  EXPECT_EQ(first.Status(), "exit 62") << first.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + ScreenErrorLine(62), first.out));
  EXPECT_EQ(second.Status(), "exit 5") << second.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + ScreenErrorLine(5), second.out));
  EXPECT_TRUE(SameBytes(ErrorLogEntry("03-05-1996", "09:07:04", 62) +
                            ErrorLogEntry("03-15-1996", "08:09:11", 5),
                        tree.ReadFile("TOLVERR.LOG")));
}

struct FatalCase {
  const char* name;
  const char* config;  // nullptr: no configuration file
  bool log_read_only;
  bool root_read_only;  // and the working directory too: no place for a log
  int met;              // the error the run met, its exit status
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class E2eFatalReport : public ::testing::TestWithParam<FatalCase> {};

// The log cannot be opened inside the trap (75): the fatal report follows the
// banner directly, the trap's screen lines are never reached, nothing waits
// for a key with standard input redirected, no file changes, and the exit
// status is the number of the error the run met, not the log's.
TEST_P(E2eFatalReport, ReplacesTheTrapsReportWhenTheLogCannotBeOpened) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  const FatalCase& c = GetParam();
  DriveTree tree;
  if (c.config != nullptr) tree.WriteFile("BBS/VORTELLA.CFG", c.config);
  if (c.log_read_only) tree.WriteFile("TOLVERR.LOG", "03-01-1996 10:00:00 EARLIER\r\n", 0444);
  tree.MakeDir("BBS");
  if (c.root_read_only) {
    tree.Chmod("", 0555);
    tree.Chmod("BBS", 0555);
  }
  const auto before = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true, .timeout_ms = 5000});

  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.met)) << run.err;
  EXPECT_TRUE(IsFatalReport(run.out, kBanner, "Path/File access error"));
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

// Where the root of the drive may not be written (a standard account on
// Windows may not add files to C:\), the Windows program appends the log in
// the current directory, the board's, instead; on Linux that is the fatal
// report.
TEST(E2eErrorLogPlace, RootThatMayNotBeWritten) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  tree.WriteFile("BBS/VORTELLA.CFG", "1\r\n");
  tree.Chmod("", 0555);
  auto expected = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true, .timeout_ms = 5000});

  EXPECT_EQ(run.Status(), "exit 62") << run.err;
  if (RunsWrapped()) {
    EXPECT_TRUE(SameBytes(std::string(kBanner) + ScreenErrorLine(62), run.out));
    expected["BBS/TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 62);
  } else {
    EXPECT_TRUE(IsFatalReport(run.out, kBanner, "Path/File access error"));
  }
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Log, E2eFatalReport,
    ::testing::Values(FatalCase{"read_only_log_missing_configuration", nullptr, true, false, 53},
                      FatalCase{"read_only_log_error_62", "1\r\nSYSOP\r\n", true, false, 62},
                      FatalCase{"read_only_root_and_working_directory", "1\r\n", false, true, 62}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
