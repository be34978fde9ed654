// End-to-end: the stand-ins under which the new bulletins wait for their
// rename, on the POSIX host. Each bulletin has one stand-in name, so what a
// killed run left there is replaced by the next run without listing the
// directory (which a write-only one does not allow, and which would cost a
// run more the more files the directory holds); nothing else is ever
// removed, and nothing is followed.
//
// They rest on POSIX modes and on names the Windows host does not make, so
// they are not in the E2e suite that also runs against the Windows build.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/host_board.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

// Files that only look like left-overs of killed runs (which are under the
// one stand-in name): whatever follows the name, they are not the
// program's, and stay.
const char* const kLookAlikes[] = {
    "BBS/TXT/.VORTELLA.ASC.vortella-new-a1B2c3",      // a tag after the name
    "BBS/TXT/.VORTELLA.ANS.vortella-new-000042",
    "BBS/TXT/.VORTELLA.ASC.vortella-new-abc",         // a tag too short
    "BBS/TXT/.VORTELLA.ASC.vortella-new-a1b2c3.bak",  // more after the tag
    "BBS/TXT/VORTELLA.ASC.vortella-new-a1b2c3",       // not hidden
    "BBS/TXT/.VORTELLA.ASC.vortella-new-a1b2_3",      // not a letter or digit
    "BBS/TXT/.VORTELLA.BBS.vortella-new",             // another bulletin's
    "BBS/TXT/.VORTELLA.BBS.vortella-new-a1b2c3",
};

struct LeftOverCase {
  const char* name;
  bool write_only;    // the output directory may be written but not read (0300)
  bool without_proc;  // the new files are made under their stand-in names
};

void PrintTo(const LeftOverCase& c, std::ostream* os) { *os << c.name; }

class LeftOverStandIns : public ::testing::TestWithParam<LeftOverCase> {};

// A left-over under the stand-in name, a file or a link planted there, is
// removed (the name itself: a link's target keeps its bytes and bits) and
// the new bulletin made there; the call is recorded.
TEST_P(LeftOverStandIns, AreReplacedAndNothingElseIsRemoved) {
  const LeftOverCase& c = GetParam();
  if (c.write_only && !CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  SetUpStoredBoard(tree);
  tree.WriteFile(StandInOf(kPlain), "A BULLETIN A KILLED RUN LEFT\r\n");
  std::string reason;
  ASSERT_TRUE(Plant(tree, StandInOf(kColour), Planted::kLinkToSecret, reason)) << reason;
  for (const char* look_alike : kLookAlikes) tree.WriteFile(look_alike, "NOT A STAND-IN\r\n");
  auto expected = WithBulletins(tree.Files(), Mode::kSysInfo, {}, NewList());
  expected.erase(StandInOf(kPlain));
  expected.erase(StandInOf(kColour));  // the link, listed with its target's bytes
  if (c.write_only) tree.Chmod("BBS/TXT", 0300);

  const RunResult run = c.without_proc ? RunShimmed(tree, {"VORTELLA_SHIM_HIDE=/proc"}, c.write_only)
                                       : tree.Run({.working_dir = "BBS", .unprivileged = c.write_only});
  tree.Chmod("BBS/TXT", 0755);

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
  EXPECT_FALSE(tree.Exists(StandInOf(kColour)));
  EXPECT_EQ(ModeOf(tree, "SECRET"), 0600u);
}

INSTANTIATE_TEST_SUITE_P(HostFaults, LeftOverStandIns,
                         ::testing::Values(LeftOverCase{"readable_directory", false, false},
                                           LeftOverCase{"readable_directory_without_proc", false, true},
                                           LeftOverCase{"write_only_directory", true, false},
                                           LeftOverCase{"write_only_directory_without_proc", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hidden files in the output directory, by relative path.
std::vector<std::string> HiddenFiles(const DriveTree& tree) {
  std::vector<std::string> hidden;
  for (const auto& [name, bytes] : tree.Files()) {
    if (name.starts_with("BBS/TXT/.")) hidden.push_back(name);
  }
  return hidden;
}

// Runs killed just before they put a bulletin in place, in an output
// directory that may be written but not read (so never listed), leave at
// most one stand-in for each bulletin however many they are, and the next
// run that gets that far leaves none: with unnamed new files, and with
// named ones.
TEST(HostFaults, KilledRunsLeaveNoPileOfStandIns) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  for (const bool without_proc : {false, true}) {
    SCOPED_TRACE(without_proc ? "without /proc" : "with /proc");
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.Chmod("BBS/TXT", 0300);
    const auto run_with = [&](std::vector<std::string> settings) {
      if (without_proc) settings.push_back("VORTELLA_SHIM_HIDE=/proc");
      return RunShimmed(tree, settings, true);
    };
    int kills = 0;
    // Killed before the colour rename (the plain bulletin in place), then
    // before the plain one.
    for (const char* bulletin : {"/VORTELLA.ANS", "/VORTELLA.ASC"}) {
      for (int i = 0; i < 3; ++i) {
        // A caller of its own each time: a repeat of the newest entry would not be written.
        tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "KILLED " + std::to_string(++kills)));
        const RunResult killed = run_with({std::string("VORTELLA_SHIM_FAIL=rename:") + bulletin + ":SIGKILL"});
        ASSERT_EQ(killed.Status(), "signal 9 (Killed)") << killed.err;
      }
    }
    EXPECT_EQ(HiddenFiles(tree), (std::vector<std::string>{StandInOf(kColour), StandInOf(kPlain)}));

    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, kCaller));
    const RunResult run = run_with({});
    tree.Chmod("BBS/TXT", 0755);

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
    EXPECT_TRUE(HiddenFiles(tree).empty());
  }
}

}  // namespace
}  // namespace vortella::e2e
