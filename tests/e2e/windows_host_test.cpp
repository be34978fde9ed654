// End-to-end, the Windows build under wine: what the Windows host asks of
// the system, read from a trace of its calls, and what it does where the
// system fails or behaves as Windows does and wine does not (long paths,
// access lists, byte-range locks, the console). The runs go through
// vortella_shimmed.exe, the program linked with the system-call shim
// (platform/system_call_shim_win32.cpp). Natively these tests are skipped.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "e2e/windows_board.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

// One call of the trace, split into words: the call, its names, "+" words,
// and "=" and the error when it failed.
using TracedCall = std::vector<std::string>;

bool Failed(const TracedCall& call) { return std::find(call.begin(), call.end(), "=") != call.end(); }

bool Has(const TracedCall& call, const std::string& word) {
  return std::find(call.begin(), call.end(), word) != call.end();
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class E2eWindowsHost : public WindowsBoardTest {
 protected:
  void SetUp() override { SetUpBoard("VORTELLA_TEST_SHIMMED_EXE"); }

  // A run of the shimmed program with these shim settings, traced.
  RunResult RunShimmed(std::vector<std::string> settings) {
    settings.push_back("VORTELLA_SHIM_TRACE=" + OnDriveZ(trace_path()));
    return tree_.Run({.program = Setting("VORTELLA_TEST_SHIMMED_EXE"),
                      .working_dir = kBoardDir,
                      .extra_env = settings,
                      .timeout_ms = 30000});
  }

  // A run of the shimmed program as the tree's owner, whose rights wine's
  // access lists (made up from the files' modes and owners) tell as the
  // system does; as root where privileges cannot be dropped.
  RunResult RunAsOwner(std::vector<std::string> args, std::vector<std::string> settings) {
    return tree_.Run({.program = Setting("VORTELLA_TEST_SHIMMED_EXE"),
                      .args = std::move(args),
                      .working_dir = kBoardDir,
                      .unprivileged = CanDropPrivileges(),
                      .extra_env = std::move(settings),
                      .timeout_ms = 30000});
  }

  std::string trace_path() const { return trace_dir_.path() + "/trace"; }

  std::vector<TracedCall> Trace() const {
    std::vector<TracedCall> calls;
    std::ifstream file(trace_path());
    for (std::string line; std::getline(file, line);) {
      std::istringstream words(line);
      TracedCall call;
      for (std::string word; words >> word;) call.push_back(word);
      if (!call.empty()) calls.push_back(call);
    }
    return calls;
  }

  TempDir trace_dir_;
};

// The Windows build under wine, run as it is (no shim).
class E2eWindowsProgram : public WindowsBoardTest {
 protected:
  void SetUp() override { SetUpBoard(); }
  RunResult Run() const { return tree_.Run({.working_dir = kBoardDir}); }
};

struct ReplacementCase {
  const char* name;
  std::vector<std::string> settings;
  bool by_handle;  // renamed through its handle with POSIX semantics, else moved
};

void PrintTo(const ReplacementCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsReplacement : public E2eWindowsHost, public ::testing::WithParamInterface<ReplacementCase> {};

// Each bulletin's new content is written to its stand-in, flushed to the
// disk, kept from deletion on close, and then put in place: renamed through
// its handle over the target with POSIX semantics (which replaces a file
// that readers hold open) and flushed again, which makes the rename durable;
// or, where the system lacks that rename, moved with the write-through move.
TEST_P(E2eWindowsReplacement, StepsHappenInOrder) {
  const ReplacementCase& c = GetParam();
  const RunResult run = RunShimmed(c.settings);
  ASSERT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out)) << run.err;
  EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));

  const std::vector<TracedCall> calls = Trace();
  const int end = static_cast<int>(calls.size());
  for (const char* bulletin : {"VORTELLA.ASC", "VORTELLA.ANS"}) {
    SCOPED_TRACE(bulletin);
    const std::string target_end = std::string("\\BBS\\TXT\\") + bulletin;
    std::string stand_in;
    int placed = -1;
    for (int i = 0; i < end; ++i) {
      const TracedCall& call = calls[static_cast<std::size_t>(i)];
      const bool renamed = call[0] == "setinfo" && call.size() > 2 && Has(call, "+rename-ex");
      const bool moved = call[0] == "move" && call.size() > 2;
      if ((renamed || moved) && EndsWith(call[2], target_end) && !Failed(call)) {
        placed = i;
        stand_in = call[1];
        EXPECT_EQ(c.by_handle, renamed) << "put in place by the wrong call";
        const bool replacing = Has(call, "+replace") && Has(call, renamed ? "+posix" : "+write-through");
        EXPECT_TRUE(replacing) << "put in place without replacing, or without writing through";
      }
    }
    ASSERT_GE(placed, 0) << "never put in place";
    EXPECT_TRUE(EndsWith(stand_in, std::string("\\BBS\\TXT\\.") + bulletin + ".vortella-new")) << stand_in;
    int last_write = -1, flushed = -1, kept = -1, flushed_after = -1;
    for (int i = 0; i < end; ++i) {
      const TracedCall& call = calls[static_cast<std::size_t>(i)];
      if (call.size() < 2 || call[1] != stand_in || Failed(call)) continue;
      if (call[0] == "write") last_write = i;
      if (call[0] == "flush" && i < placed) flushed = i;
      if (call[0] == "setinfo" && Has(call, "+keep") && i < placed) kept = i;
      if (call[0] == "flush" && i > placed && flushed_after < 0) flushed_after = i;
    }
    ASSERT_GE(last_write, 0) << "nothing written to " << stand_in;
    EXPECT_GT(flushed, last_write) << "not flushed after its last write";
    EXPECT_GE(kept, 0) << "still to be deleted on close when put in place";
    if (c.by_handle) {
      EXPECT_GT(flushed_after, placed) << "the rename not made durable";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsReplacement,
    ::testing::Values(
        ReplacementCase{"rename_with_posix_semantics", {"VORTELLA_SHIM_WINDOWS=rename-ex"}, true},
        ReplacementCase{"move_where_the_rename_is_an_invalid_parameter",
                        {"VORTELLA_SHIM_FAIL=setinfo+rename-ex:*:87"}, false},
        ReplacementCase{"move_where_the_rename_is_not_supported", {"VORTELLA_SHIM_FAIL=setinfo+rename-ex:*:50"}, false},
        ReplacementCase{"move_where_the_rename_is_an_invalid_function",
                        {"VORTELLA_SHIM_FAIL=setinfo+rename-ex:*:1"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A run killed while it writes the colour bulletin leaves no stand-in: it
// is marked for deletion until it is put in place. The store, in place
// before, keeps the call.
TEST_F(E2eWindowsHost, RunKilledWhileWritingLeavesNoStandIn) {
  const RunResult run = RunShimmed({"VORTELLA_SHIM_FAIL=write:\\.VORTELLA.ANS.vortella-new:kill"});

  EXPECT_EQ(run.Status(), "exit 9") << run.err;
  auto expected = Recorded();
  expected[kColourPath] = before_.at(kColourPath);
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
}

// Runs killed while they replace a stand-in a killed run left leave nothing
// that the next run does not clear: killed once the new file is made under
// the spare name, before its rename over the left-over, or while they
// remove a spare that such a run left (before it is marked for deletion,
// and after), the next one removes the spare with the left-over.
TEST_F(E2eWindowsHost, RunsKilledReplacingALeftOverStandInLeaveNothingForGood) {
  tree_.WriteFile("BBS/TXT/.VORTELLA.ANS.vortella-new", "LEFT BY A KILLED RUN\r\n");
  for (const char* kill : {"setinfo:\\.VORTELLA.ANS.vortella-n*:kill", "setinfo:\\.VORTELLA.ANS.vortella-n*:kill",
                           "close:\\.VORTELLA.ANS.vortella-next:kill"}) {
    SCOPED_TRACE(kill);
    const RunResult killed = RunShimmed({std::string("VORTELLA_SHIM_FAIL=") + kill});
    EXPECT_EQ(killed.Status(), "exit 9") << killed.err;
    // Stored again by the next run: the call is not the newest entry yet.
    tree_.WriteFile(kPlainPath, before_.at(kPlainPath));
  }

  const RunResult run = RunShimmed({});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
}

// A colour bulletin whose access list lets the board's account write it but
// not delete it (which replacing it is) is refused when it is to be opened:
// 75 before anything is written for it, the store already in place.
TEST_F(E2eWindowsHost, BulletinThatMayNotBeDeletedIsRefusedAtOnce) {
  const RunResult run = RunShimmed({"VORTELLA_SHIM_FAIL=open+delete:\\VORTELLA.ANS:5;"
                                    "setinfo+rename-ex:VORTELLA.ANS.vortella-new*:5;"
                                    "move:VORTELLA.ANS.vortella-new*:5"});

  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall) + ScreenErrorLine(75), run.out));
  EXPECT_TRUE(SameFiles(ColourNotReplaced(75), tree_.Files()));
  for (const TracedCall& call : Trace()) {
    EXPECT_FALSE(call[0] == "open" && EndsWith(call[1], "\\.VORTELLA.ANS.vortella-new")) << "a stand-in was made";
  }
}

// --check asks for DELETE on the bulletin, or delete-child on its folder,
// as the run's open does: where neither is granted it foretells the run's
// 75 at the colour bulletin, and changes nothing.
TEST_F(E2eWindowsHost, CheckForetellsTheBulletinThatMayNotBeDeleted) {
  const RunResult check = RunAsOwner({"--check"}, {"VORTELLA_SHIM_FAIL=accesscheck+delete:\\VORTELLA.ANS:5;"
                                                   "accesscheck+delete-child:\\TXT:5"});

  EXPECT_EQ(check.Status(), "exit 75") << check.err;
  EXPECT_NE(check.out.find("colour bulletin \"VORTELLA.ANS\" -> C:\\BBS\\TXT\\VORTELLA.ANS: a file that may be "
                           "written; a run cannot replace it: the file may be written but not deleted, which "
                           "replacing it is (DELETE on the file, or delete-child on the folder)\r\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("\r\nA run would stop at the colour bulletin (the call already stored in the plain "
                           "bulletin) with error 75, log it in \\TOLVERR.LOG, and show:\r\n  ERROR # 75  in  "
                           "VORTELLA.EXE\r\n"),
            std::string::npos)
      << check.out;
  EXPECT_TRUE(SameFiles(before_, tree_.Files()));
  const RunResult run = RunAsOwner({}, {"VORTELLA_SHIM_FAIL=open+delete:\\VORTELLA.ANS:5;"
                                        "setinfo+rename-ex:VORTELLA.ANS.vortella-new*:5;"
                                        "move:VORTELLA.ANS.vortella-new*:5"});
  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameFiles(ColourNotReplaced(75), tree_.Files()));
  // Either grant alone lets the bulletin be replaced.
  for (const char* granted : {"accesscheck+delete:\\VORTELLA.ANS:5", "accesscheck+delete-child:\\TXT:5"}) {
    const RunResult partly = RunAsOwner({"--check"}, {std::string("VORTELLA_SHIM_FAIL=") + granted});
    EXPECT_EQ(partly.Status(), "exit 0") << granted << ": " << partly.out;
  }
}

// Where the root may not be written, --check says where the run appends the
// error log instead, and the run logs there. (Only the root's name ends in
// a backslash; the run's first open of the log is the one in the root.)
TEST_F(E2eWindowsHost, CheckNamesWhereTheErrorLogGoesInsteadOfTheRoot) {
  tree_.WriteFile(kPlainPath, "");
  const auto before = tree_.Files();
  const RunResult check = RunAsOwner({"--check"}, {"VORTELLA_SHIM_FAIL=accesscheck+write:\\:5"});

  EXPECT_EQ(check.Status(), "exit 62") << check.err;
  EXPECT_NE(check.out.find("\r\nError log \"\\TOLVERR.LOG\" -> C:\\TOLVERR.LOG: not there; the root may not be "
                           "written: a run appends it in the current directory instead, C:\\BBS\\TOLVERR.LOG\r\n\r\n"
                           "A run would stop at the stored list with error 62, log it in C:\\BBS\\TOLVERR.LOG, and "
                           "show:\r\n  ERROR # 62  in  VORTELLA.EXE\r\n"),
            std::string::npos)
      << check.out;
  EXPECT_TRUE(SameFiles(before, tree_.Files()));

  const RunResult run = RunAsOwner({}, {"VORTELLA_SHIM_FAIL=open+always:\\TOLVERR.LOG:5:1"});

  EXPECT_EQ(run.Status(), "exit 62") << run.err;
  EXPECT_FALSE(tree_.Exists("TOLVERR.LOG"));
  EXPECT_TRUE(tree_.Exists("BBS/TOLVERR.LOG"));
}

class E2eWindowsAccessDenied : public E2eWindowsHost, public ::testing::WithParamInterface<ReplacementCase> {};

// Access to the rename or the move still denied when the wait is up is 75,
// not "in use", and the stand-in goes.
TEST_P(E2eWindowsAccessDenied, Is75AndTheStandInGoes) {
  const RunResult run = RunShimmed(GetParam().settings);

  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall) + ScreenErrorLine(75), run.out));
  EXPECT_TRUE(SameFiles(ColourNotReplaced(75), tree_.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsAccessDenied,
    ::testing::Values(ReplacementCase{"at_the_rename",
                                      {"VORTELLA_SHIM_WINDOWS=rename-ex",
                                       "VORTELLA_SHIM_FAIL=setinfo+rename-ex:VORTELLA.ANS.vortella-new*:5"},
                                      true},
                      ReplacementCase{"at_the_move",
                                      {"VORTELLA_SHIM_FAIL=setinfo+rename-ex:*:87;move:VORTELLA.ANS.vortella-new*:5"},
                                      false}),
    [](const auto& info) { return std::string(info.param.name); });

struct VolumeCase {
  const char* name;
  std::vector<std::string> settings;
  const char* refused;  // the call the volume refuses, as traced
  bool first_lock;      // no lock file yet: the run makes it
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsVolumeWithoutAccessLists : public E2eWindowsHost, public ::testing::WithParamInterface<VolumeCase> {};

// A volume that keeps no access lists (FAT32, exFAT, some shares) refuses
// to set one, on a bulletin the sysop gave a list of its own or on the new
// lock file: the board runs there all the same.
TEST_P(E2eWindowsVolumeWithoutAccessLists, RecordsTheCall) {
  const VolumeCase& c = GetParam();
  if (c.first_lock) ::unlink(tree_.HostPath(kLockFile).c_str());

  const RunResult run = RunShimmed(c.settings);

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
  bool refused = false;
  for (const TracedCall& call : Trace()) refused = refused || (call[0] == c.refused && Failed(call));
  EXPECT_TRUE(refused) << "the volume was never asked";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsVolumeWithoutAccessLists,
    ::testing::Values(VolumeCase{"bulletin_list_not_supported",
                                 {"VORTELLA_SHIM_WINDOWS=protected-list", "VORTELLA_SHIM_FAIL=setsecurity:*:50"},
                                 "setsecurity", false},
                      VolumeCase{"bulletin_list_an_invalid_function",
                                 {"VORTELLA_SHIM_WINDOWS=protected-list", "VORTELLA_SHIM_FAIL=setsecurity:*:1"},
                                 "setsecurity", false},
                      VolumeCase{"lock_file_list_not_supported", {"VORTELLA_SHIM_FAIL=open+sd:\\VORTELLA.LCK:50"},
                                 "open", true},
                      VolumeCase{"lock_file_list_an_invalid_function", {"VORTELLA_SHIM_FAIL=open+sd:\\VORTELLA.LCK:1"},
                                 "open", true},
                      VolumeCase{"no_list_to_read",
                                 {"VORTELLA_SHIM_FAIL=getsecurity:*:50;namedsecurity:*:1"}, "getsecurity", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One stand-in name per bulletin: what a killed run left under it is
// replaced, a link there never followed. Nothing else beside the bulletins
// is touched, names that only look like stand-ins (a tag after the name)
// included: the directory is not searched for them, and a link among them
// stays a link to what it led to.
TEST_F(E2eWindowsProgram, StandInsLeftBehindGoAndLinksAreNotFollowed) {
  TempDir outside;
  const std::string secrets[] = {outside.path() + "/first", outside.path() + "/second"};
  for (const std::string& secret : secrets) std::ofstream(secret) << "A PRIVATE LINE\r\n";
  tree_.WriteFile("BBS/TXT/.VORTELLA.ASC.vortella-new", "LEFT BY A KILLED RUN\r\n");
  ASSERT_EQ(::symlink(secrets[0].c_str(), tree_.HostPath("BBS/TXT/.VORTELLA.ANS.vortella-new").c_str()), 0);
  const char* const look_alike_link = "BBS/TXT/.VORTELLA.ANS.vortella-new-x9y8z7";
  ASSERT_EQ(::symlink(secrets[1].c_str(), tree_.HostPath(look_alike_link).c_str()), 0);
  const char* const look_alikes[] = {"BBS/TXT/.VORTELLA.ASC.vortella-new-a1b2c3", "BBS/TXT/.VORTELLA.ASC.vortella-new-a1b2c",
                                     "BBS/TXT/.VORTELLA.ASC.vortella-new.old"};
  for (const char* look_alike : look_alikes) tree_.WriteFile(look_alike, "NOT A STAND-IN\r\n");

  const RunResult run = Run();

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  auto expected = Recorded();
  for (const char* look_alike : look_alikes) expected[look_alike] = "NOT A STAND-IN\r\n";
  // The link that stays is listed as the file it leads to.
  expected[std::filesystem::relative(secrets[1], tree_.root()).generic_string()] = "A PRIVATE LINE\r\n";
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
  EXPECT_FALSE(tree_.Exists("BBS/TXT/.VORTELLA.ANS.vortella-new"));
  char led_to[4096] = {};
  EXPECT_GT(::readlink(tree_.HostPath(look_alike_link).c_str(), led_to, sizeof led_to - 1), 0) << "no longer a link";
  EXPECT_EQ(std::string(led_to), secrets[1]);
  for (const std::string& secret : secrets) {
    std::ifstream file(secret);
    std::string line;
    EXPECT_TRUE(std::getline(file, line) && line == "A PRIVATE LINE\r") << secret << " was followed";
  }
}

// A link planted under the spare name beside a left-over stand-in is never
// followed: where the system opens what it leads to instead of the link (as
// wine does), the colour bulletin is refused, 75, and the link and what it
// leads to stay as they were.
TEST_F(E2eWindowsProgram, LinkUnderTheSpareNameIsNotFollowed) {
  TempDir outside;
  const std::string secret = outside.path() + "/secret";
  std::ofstream(secret) << "A PRIVATE LINE\r\n";
  tree_.WriteFile("BBS/TXT/.VORTELLA.ANS.vortella-new", "LEFT BY A KILLED RUN\r\n");
  const char* const spare = "BBS/TXT/.VORTELLA.ANS.vortella-next";
  ASSERT_EQ(::symlink(secret.c_str(), tree_.HostPath(spare).c_str()), 0);

  const RunResult run = Run();

  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall) + ScreenErrorLine(75), run.out));
  auto expected = ColourNotReplaced(75);
  expected["BBS/TXT/.VORTELLA.ANS.vortella-new"] = "LEFT BY A KILLED RUN\r\n";
  // The link is listed as the file it leads to.
  expected[std::filesystem::relative(secret, tree_.root()).generic_string()] = "A PRIVATE LINE\r\n";
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
  char led_to[4096] = {};
  EXPECT_GT(::readlink(tree_.HostPath(spare).c_str(), led_to, sizeof led_to - 1), 0) << "no longer a link";
  EXPECT_EQ(std::string(led_to), secret);
  std::ifstream file(secret);
  std::string line;
  EXPECT_TRUE(std::getline(file, line) && line == "A PRIVATE LINE\r") << secret << " was followed";
}

// The console modes the run set, in their order: the words +mode-<hex>.
std::vector<unsigned long> InputModes(const std::vector<TracedCall>& calls) {
  std::vector<unsigned long> modes;
  for (const TracedCall& call : calls) {
    if (call[0] == "inputmode" && call.size() > 2) modes.push_back(std::stoul(call[2].substr(6), nullptr, 16));
  }
  return modes;
}

// The index of the first traced call of this kind from `from` on; -1.
int FindTraced(const std::vector<TracedCall>& calls, const std::string& kind, std::size_t from = 0) {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i][0] == kind) return static_cast<int>(i);
  }
  return -1;
}

// Every output mode the run set is put back before anything else is set
// there: the screen's mode lasts for one write.
::testing::AssertionResult OutputModeLastsOneWrite(const std::vector<TracedCall>& calls) {
  constexpr unsigned long kFoundOutput = 0x3;
  bool changed = false;
  for (const TracedCall& call : calls) {
    if (call[0] != "outputmode" || call.size() < 3) continue;
    const bool back = std::stoul(call[2].substr(6), nullptr, 16) == kFoundOutput;
    if (back != changed) return ::testing::AssertionFailure() << "output mode " << call[2] << " out of turn";
    changed = !back;
  }
  if (changed) return ::testing::AssertionFailure() << "the output mode was left changed";
  return ::testing::AssertionSuccess();
}

struct QuickEditCase {
  const char* name;
  const char* console;  // VORTELLA_SHIM_WINDOWS
  unsigned long found;  // the input mode the console has
};

void PrintTo(const QuickEditCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsQuickEdit : public E2eWindowsHost, public ::testing::WithParamInterface<QuickEditCase> {};

// On a console window someone sees, QuickEdit is off while the run holds
// the lock (a click in the window would stop the run while every other node
// waits) and put back when it lets the lock go; set, as the console takes
// it, with ENABLE_EXTENDED_FLAGS, which a console may leave out when it
// tells its mode. The output's mode lasts for each write.
TEST_P(E2eWindowsQuickEdit, IsOffWhileTheLockIsHeld) {
  const QuickEditCase& c = GetParam();
  const RunResult run = RunShimmed({std::string("VORTELLA_SHIM_WINDOWS=") + c.console});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
  constexpr unsigned long kQuickEdit = 0x40, kExtendedFlags = 0x80;
  const std::vector<TracedCall> calls = Trace();
  const std::vector<unsigned long> modes = InputModes(calls);
  ASSERT_EQ(modes.size(), 2u) << "the input mode is set once and put back once";
  EXPECT_EQ(modes[0], (c.found | kExtendedFlags) & ~kQuickEdit);
  EXPECT_EQ(modes[1], c.found | kExtendedFlags);
  int lock = -1;
  for (std::size_t i = 0; i < calls.size() && lock < 0; ++i) {
    if (calls[i][0] == "open" && EndsWith(calls[i][1], "\\VORTELLA.LCK") && !Failed(calls[i])) lock = static_cast<int>(i);
  }
  EXPECT_GT(FindTraced(calls, "inputmode"), lock) << "QuickEdit went off before the lock was held";
  EXPECT_TRUE(OutputModeLastsOneWrite(calls));
}

INSTANTIATE_TEST_SUITE_P(Windows, E2eWindowsQuickEdit,
                         ::testing::Values(QuickEditCase{"told_with_extended_flags", "console,visible-window", 0x1f7},
                                           QuickEditCase{"told_without_extended_flags",
                                                         "console,visible-window,bare-input-mode", 0x77}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where nobody sees the console's window (none, or a hidden one), a click
// cannot stop the run: QuickEdit is left as it is.
TEST_F(E2eWindowsHost, QuickEditIsLeftAloneWhereNobodySeesTheWindow) {
  for (const char* console : {"console", "console,hidden-window"}) {
    SCOPED_TRACE(console);
    tree_.WriteFile(kPlainPath, before_.at(kPlainPath));
    tree_.WriteFile(kColourPath, before_.at(kColourPath));
    const RunResult run = RunShimmed({std::string("VORTELLA_SHIM_WINDOWS=") + console});

    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_TRUE(InputModes(Trace()).empty());
    std::remove(trace_path().c_str());
  }
}

struct ConsoleEnding {
  const char* name;
  const char* rule;  // VORTELLA_SHIM_FAIL: where the run is ended
};

void PrintTo(const ConsoleEnding& c, std::ostream* os) { *os << c.name; }

class E2eWindowsConsoleEnding : public E2eWindowsHost, public ::testing::WithParamInterface<ConsoleEnding> {};

// A run ended from outside leaves the board's console as it found it: on
// Ctrl+C (or the window closed) while it holds the lock, the console
// control handler puts QuickEdit back; killed while it waits for the lock,
// it has changed nothing.
TEST_P(E2eWindowsConsoleEnding, LeavesTheConsoleAsFound) {
  const ConsoleEnding& c = GetParam();
  const RunResult run = RunShimmed({"VORTELLA_SHIM_WINDOWS=console,visible-window",
                                    std::string("VORTELLA_SHIM_FAIL=") + c.rule});

  EXPECT_FALSE(run.Status() == "exit 0") << run.err;
  const std::vector<TracedCall> calls = Trace();
  const std::vector<unsigned long> modes = InputModes(calls);
  EXPECT_TRUE(modes.empty() || modes.back() == 0x1f7u) << "QuickEdit left off";
  EXPECT_TRUE(OutputModeLastsOneWrite(calls));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsConsoleEnding,
    ::testing::Values(ConsoleEnding{"ctrl_c_holding_the_lock", "open+new:\\.VORTELLA.ASC.vortella-new:ctrl-c"},
                      ConsoleEnding{"killed_waiting_for_the_lock", "open:\\VORTELLA.LCK:kill"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program runs unattended: no box of the system ever waits for someone
// to click it while the run holds the lock and every other node gives up.
// Not the one for a drive without its medium, nor the one for a file that
// cannot be opened, nor the crash report's, which would keep a crashed run,
// and the lock with it, until someone closes it.
TEST_F(E2eWindowsHost, NoBoxOfTheSystemHoldsTheRun) {
  const RunResult run = RunShimmed({});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
  std::vector<unsigned long> modes;
  for (const TracedCall& call : Trace()) {
    if (call[0] == "errormode" && call.size() > 2) modes.push_back(std::stoul(call[2].substr(6), nullptr, 16));
  }
  ASSERT_EQ(modes.size(), 1u) << "the error mode is set once, at the start";
  constexpr unsigned long kNoMediumBox = 0x1, kNoCrashBox = 0x2, kNoOpenFileBox = 0x8000;
  EXPECT_EQ(modes[0], kNoMediumBox | kNoCrashBox | kNoOpenFileBox);
}

struct KeyWaitCase {
  const char* name;
  const char* console;  // VORTELLA_SHIM_WINDOWS
  bool waits;
};

void PrintTo(const KeyWaitCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsKeyWait : public E2eWindowsHost, public ::testing::WithParamInterface<KeyWaitCase> {};

// The fatal report waits for a key only where someone can see the console's
// window; and then the input mode is put back after the key.
TEST_P(E2eWindowsKeyWait, OnlyOnAWindowSomeoneSees) {
  const KeyWaitCase& c = GetParam();
  tree_.WriteFile("BBS/VORTELLA.CFG", "1\r\n");

  const RunResult run = RunShimmed({std::string("VORTELLA_SHIM_WINDOWS=") + c.console,
                                    "VORTELLA_SHIM_FAIL=open:\\TOLVERR.LOG:5"});

  EXPECT_EQ(run.Status(), "exit 62") << run.err;
  EXPECT_NE(run.out.find("Path/File access error in line"), std::string::npos) << Escaped(run.out);
  EXPECT_EQ(c.waits, run.out.find("Hit any key to return to system") != std::string::npos) << Escaped(run.out);
  const std::vector<TracedCall> calls = Trace();
  int waited = 0;
  for (const TracedCall& call : calls) waited += call[0] == "keywait" ? 1 : 0;
  EXPECT_EQ(c.waits ? 1 : 0, waited);
  const std::vector<unsigned long> modes = InputModes(calls);
  EXPECT_TRUE(modes.empty() || modes.back() == 0x1f7u) << "the input mode not put back";
}

INSTANTIATE_TEST_SUITE_P(Windows, E2eWindowsKeyWait,
                         ::testing::Values(KeyWaitCase{"visible_window", "console,visible-window", true},
                                           KeyWaitCase{"hidden_window", "console,hidden-window", false},
                                           KeyWaitCase{"no_window", "console", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OutputCase {
  const char* name;
  const char* stdout_path;  // nullptr: a full pipe whose reader does not read
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsLostOutput : public E2eWindowsProgram, public ::testing::WithParamInterface<OutputCase> {};

// Standard output that cannot be written (a pipe whose reader has gone, a
// full disk, a pipe full to the brim whose reader does not read) holds no
// run: every failed write is 57, one the pipe does not take within two
// seconds as well, and the run comes to its end.
TEST_P(E2eWindowsLostOutput, HoldsNoRunAndIsError57) {
  const OutputCase& c = GetParam();
  int full_pipe[2] = {-1, -1};
  std::string stdout_path = c.stdout_path == nullptr ? "" : c.stdout_path;
  if (c.stdout_path == nullptr) {
    ASSERT_EQ(::pipe2(full_pipe, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    while (::write(full_pipe[1], block.data(), block.size()) > 0) {
    }
    // Opened anew by the program: a pipe that blocks its writer.
    stdout_path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(full_pipe[1]);
  }

  const RunResult run = tree_.Run({.working_dir = kBoardDir, .stdout_path = stdout_path, .timeout_ms = 30000});

  for (int fd : full_pipe) {
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(run.Status(), "exit 57");
  auto expected = Recorded();
  expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 57);
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
}

INSTANTIATE_TEST_SUITE_P(Windows, E2eWindowsLostOutput,
                         ::testing::Values(OutputCase{"closed_pipe", kClosedPipe}, OutputCase{"full_disk", "/dev/full"},
                                           OutputCase{"full_pipe", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A byte-range lock (LockFileEx) that another program holds on a file the
// run reads makes the read fail while it lasts: it is waited for.
TEST_F(E2eWindowsHost, LockedRangeIsWaitedFor) {
  for (const char* file : {"VORTELLA.CFG", "SYSINFO.BBS", "VORTELLA.ASC"}) {
    SCOPED_TRACE(file);
    tree_.WriteFile(kPlainPath, before_.at(kPlainPath));
    tree_.WriteFile(kColourPath, before_.at(kColourPath));

    const RunResult run = RunShimmed({"VORTELLA_SHIM_FAIL=read:\\" + std::string(file) + ":33:300"});

    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
    EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
  }
}

// The other nodes wait 10 s for the lock: a run that holds it waits no
// longer than 9 s from taking it for all its files together. A plain
// bulletin held by a board for 9.5 s is past that: the run keeps the new
// list beside it (a rename refused once would go through on the next try)
// and is over before another node gives up; the colour one, free, is
// replaced at its one try.
TEST_F(E2eWindowsHost, WaitsWhileHoldingTheLockEndWithinTheNodesWait) {
  const RunResult run = RunShimmed({"VORTELLA_SHIM_FAIL=open+delete:\\VORTELLA.ASC:32:9500ms;"
                                    "move:\\.VORTELLA.ASC.vortella-new:5:1"});

  const std::string notice = "VORTELLA.ASC NOT REPLACED, CALL KEPT IN .VORTELLA.ASC.vortella-pending";
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall) + notice + "\r\n", run.out));
  auto expected = Recorded();
  expected["BBS/TXT/.VORTELLA.ASC.vortella-pending"] = expected.at(kPlainPath);
  expected[kPlainPath] = before_.at(kPlainPath);
  expected["TOLVERR.LOG"] = "03-14-1996 22:17:05 " + notice + "\r\n";
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
}

// The error log's turn is taken only by runs, each for the moment it writes
// its lines: a run that has used up its waits on the bulletins still waits
// for another that is logging, and logs its own error.
TEST_F(E2eWindowsHost, RunThatHasWaitedItsTimeStillWaitsItsTurnAtTheLog) {
  const RunResult run = RunShimmed({"VORTELLA_SHIM_FAIL=open+delete:\\VORTELLA.ANS:32;"
                                    "move:\\.VORTELLA.ANS.vortella-new:5;lockrange:\\TOLVERR.LOG:33:500ms"});

  EXPECT_EQ(run.Status(), "exit 70") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall) + ScreenErrorLine(70), run.out)) << Escaped(run.out);
  EXPECT_TRUE(SameFiles(ColourNotReplaced(70), tree_.Files()));
}

// An output directory deeper than MAX_PATH allows for the stand-ins (though
// not for the bulletins and the lock file) works where the system cuts
// paths at MAX_PATH: every path goes to it with the "\\?\" prefix.
TEST_F(E2eWindowsHost, OutputDirectoryNearMaxPathWorks) {
  std::string directory = "BBS";
  for (char part : {'A', 'B', 'C', 'D'}) directory += "/" + std::string(59, part);
  board_.output_dir = "C:\\" + directory;
  std::replace(board_.output_dir.begin(), board_.output_dir.end(), '/', '\\');
  ASSERT_EQ(board_.output_dir.size() + std::string("\\VORTELLA.ASC").size(), 259u) << "the bulletins fit";
  tree_.WriteFile("BBS/VORTELLA.CFG", board_.Config());
  tree_.WriteFile(directory + "/VORTELLA.ASC", PlainBulletin(Mode::kSysInfo, board_, kWindowsStored));
  const auto before = tree_.Files();

  const RunResult run = RunShimmed({"VORTELLA_SHIM_WINDOWS=max-path"});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  auto expected = before;
  expected[directory + "/VORTELLA.ASC"] = PlainBulletin(Mode::kSysInfo, board_, NewList());
  expected[directory + "/VORTELLA.ANS"] = ColourBulletin(Mode::kSysInfo, board_, NewList());
  expected[directory + "/VORTELLA.LCK"] = "";
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
}

struct RefusedCase {
  const char* name;
  void (*plant)(const DriveTree& tree, Board& board);
  int error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsRefused : public E2eWindowsProgram, public ::testing::WithParamInterface<RefusedCase> {};

// Refused before anything is read or written: an output directory whose
// name is longer than a file system holds (255 characters) is a bad file
// name, 64, whatever the file system would say; a stored list that is a
// second name of another file (a hard link) is refused as a link is, 75,
// and what that file holds is not published in the bulletins.
TEST_P(E2eWindowsRefused, AtOnceWithNothingWritten) {
  const RefusedCase& c = GetParam();
  c.plant(tree_, board_);
  auto expected = tree_.Files();

  const RunResult run = Run();

  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.error)) << run.err;
  EXPECT_TRUE(SameBytes(CallerStepOutput() + ScreenErrorLine(c.error), run.out));
  expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", c.error);
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsRefused,
    ::testing::Values(RefusedCase{"name_too_long",
                                  [](const DriveTree& tree, Board& board) {
                                    board.output_dir = "C:\\BBS\\" + std::string(300, 'L');
                                    tree.WriteFile("BBS/VORTELLA.CFG", board.Config());
                                  },
                                  64},
                      RefusedCase{"store_with_another_name",
                                  [](const DriveTree& tree, Board& board) {
                                    tree.WriteFile("BBS/PRIVATE.TXT",
                                                   PlainBulletin(Mode::kSysInfo, board, {"03-01-1996 A PRIVATE LINE"}),
                                                   0600);
                                    ::unlink(tree.HostPath(kPlainPath).c_str());
                                    ASSERT_EQ(::link(tree.HostPath("BBS/PRIVATE.TXT").c_str(),
                                                     tree.HostPath(kPlainPath).c_str()),
                                              0);
                                  },
                                  75}),
    [](const auto& info) { return std::string(info.param.name); });

// Nor is an error log with another name written.
TEST_F(E2eWindowsProgram, ErrorLogWithAnotherNameIsRefused) {
  tree_.WriteFile("BBS/VORTELLA.CFG", "1\r\n");
  tree_.WriteFile("BBS/PRIVATE.TXT", "03-01-1996 10:00:00 A PRIVATE LINE\r\n", 0600);
  ASSERT_EQ(::link(tree_.HostPath("BBS/PRIVATE.TXT").c_str(), tree_.HostPath("TOLVERR.LOG").c_str()), 0);
  const auto before = tree_.Files();

  const RunResult run = Run();

  EXPECT_EQ(run.Status(), "exit 62") << run.err;
  EXPECT_TRUE(IsFatalReport(run.out, kBanner, "Path/File access error"));
  EXPECT_TRUE(SameFiles(before, tree_.Files()));
}

}  // namespace
}  // namespace vortella::e2e

namespace vortella::e2e {
namespace {

// A path goes to the system as written: the file system matches its
// letters' case, and one whose capital it would not take for the same
// letter (Deseret's, beyond the 16-bit range) is found as it is.
TEST_F(E2eWindowsProgram, PathsAreTakenAsWritten) {
  const std::string directory = "BBS/\xf0\x90\x90\xa8node";  // U+10428, a small letter
  tree_.WriteFile(directory + "/DOOR32.SYS", "2\r\n1234\r\n38400\r\nB\r\n7\r\nJohn Doe\r\nDORA\r\n");

  const RunResult run = tree_.Run({.args = {"/DROP=C:\\BBS\\\xf0\x90\x90\xa8node\\DOOR32.SYS"},
                                   .working_dir = kBoardDir});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput("03-14-1996 22:17:05 DORA"), run.out));
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, board_, {"03-14-1996 22:17:05 DORA", kWindowsStored.front()}),
                        tree_.ReadFile(kPlainPath)));
}

}  // namespace
}  // namespace vortella::e2e

namespace vortella::e2e {
namespace {

// The index of the first traced open of a name ending so, with every word.
int FindOpen(const std::vector<TracedCall>& calls, const std::string& end, const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i][0] != "open" || calls[i].size() < 2 || !EndsWith(calls[i][1], end)) continue;
    if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return Has(calls[i], w); })) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// A lock file whose access list does not let the run in (made before the
// account was given its rights on the output directory) is made again, with
// a list made now, where the run may add files there: renamed over the old
// name. Where it may not, the refusal stands: 75.
TEST_F(E2eWindowsHost, LockFileThatShutsTheRunOutIsMadeAgain) {
  for (bool may_add_files : {true, false}) {
    SCOPED_TRACE(may_add_files ? "may add files" : "may not add files");
    tree_.WriteFile(kPlainPath, before_.at(kPlainPath));
    tree_.WriteFile(kColourPath, before_.at(kColourPath));
    ::unlink(tree_.HostPath("TOLVERR.LOG").c_str());
    std::string rule = "VORTELLA_SHIM_FAIL=open:\\VORTELLA.LCK:5:1";
    if (!may_add_files) rule += ";open:\\.VORTELLA.LCK.vortella-new:5";

    const RunResult run = RunShimmed({rule});

    const std::vector<TracedCall> calls = Trace();
    std::remove(trace_path().c_str());
    if (may_add_files) {
      EXPECT_EQ(run.Status(), "exit 0") << run.err;
      EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
      EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
      const int made = FindOpen(calls, "\\.VORTELLA.LCK.vortella-new", {"+new", "+sd"});
      ASSERT_GE(made, 0);
      const auto renamed = std::find_if(calls.begin() + made, calls.end(), [](const TracedCall& call) {
        return call[0] == "setinfo" && Has(call, "+rename") && call.size() > 2 && EndsWith(call[2], "\\VORTELLA.LCK");
      });
      EXPECT_NE(renamed, calls.end()) << "the new lock file was not put in the old one's place";
    } else {
      EXPECT_EQ(run.Status(), "exit 75") << run.err;
      EXPECT_TRUE(SameBytes(CallerStepOutput() + ScreenErrorLine(75), run.out));
      auto expected = before_;
      expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 75);
      EXPECT_TRUE(SameFiles(expected, tree_.Files()));
    }
  }
}

// The lock file is made for those who may add files to the output
// directory and the running account, no one else: one who may only list
// the directory cannot hold the nodes off with it.
TEST_F(E2eWindowsHost, LockFileIsMadeForThoseWhoMayAddFiles) {
  ::unlink(tree_.HostPath(kLockFile).c_str());

  const RunResult run = RunShimmed({});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  const std::vector<TracedCall> calls = Trace();
  const int made = FindOpen(calls, "\\VORTELLA.LCK", {"+new", "+sd"});
  ASSERT_GE(made, 0);
  const TracedCall& open = calls[static_cast<std::size_t>(made)];
  // Wine makes the directory's list up from its mode: its owner (the running
  // account here) and the system may add files, everyone may list it.
  EXPECT_TRUE(Has(open, "+grant-S-1-5-21-0-0-0-1000")) << "not for the running account";
  EXPECT_FALSE(Has(open, "+grant-S-1-1-0")) << "for everyone who may list the directory";
  for (const std::string& word : open) EXPECT_FALSE(word.starts_with("+grant-S-1-1-")) << word;
}

// A lock file its access list shuts the run out of, each way the run meets
// it: the lists as --check reads them, and the same lists as the run's opens
// meet them (wine keeps none of its own).
struct ShutOutLockCase {
  const char* name;
  std::vector<std::string> check_settings;
  std::vector<std::string> run_settings;
  bool read_only;         // the lock file made read-only
  const char* lock_note;  // what the node lock's line tells after its state
  int exit_code;
  bool left_over = false;  // a killed run's new lock file stands beside it
};

void PrintTo(const ShutOutLockCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsShutOutLock : public E2eWindowsHost, public ::testing::WithParamInterface<ShutOutLockCase> {};

// --check foretells what the run does with the lock file: made again where
// the run may add files to its folder and replace the old one, 75 where it
// may not or where the lock file is read-only. The check changes nothing;
// the run then ends as the check said, with the lines it showed.
TEST_P(E2eWindowsShutOutLock, CheckForetellsTheRun) {
  const ShutOutLockCase& c = GetParam();
  if (c.read_only) {
    // Only an account that is not root is refused a read-only file.
    if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
    ASSERT_EQ(::chmod(tree_.HostPath(kLockFile).c_str(), 0444), 0);
  }
  // What a run killed while it made the lock file again leaves behind.
  if (c.left_over) tree_.WriteFile("BBS/TXT/.VORTELLA.LCK.vortella-new", "");
  const auto before = tree_.Files();

  const RunResult check = RunAsOwner({"--check"}, c.check_settings);

  EXPECT_EQ(check.Status(), "exit " + std::to_string(c.exit_code)) << check.err;
  const std::string lock_line =
      std::string("\r\n  node lock \"VORTELLA.LCK\" -> C:\\BBS\\TXT\\VORTELLA.LCK: a file that may not be written") +
      c.lock_note + "\r\n";
  EXPECT_NE(check.out.find(lock_line), std::string::npos) << check.out;
  // The report ends in what a run does, and where it stops, in the lines it shows.
  const std::string shown = "  " + ScreenErrorLine(75);
  const std::string outcome =
      c.exit_code == 0
          ? "\r\nA run would list \"DARO DIRA\" at the top of 2 entries and rewrite both bulletins.\r\n"
          : "\r\nA run would stop at the node lock with error 75, log it in \\TOLVERR.LOG, and show:\r\n" + shown;
  EXPECT_TRUE(EndsWith(check.out, outcome)) << check.out;
  EXPECT_TRUE(SameFiles(before, tree_.Files()));

  const RunResult run = RunAsOwner({}, c.run_settings);

  EXPECT_EQ(run.Status(), check.Status()) << run.err;
  if (c.exit_code == 0) {
    EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
    EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
  } else {
    EXPECT_TRUE(SameBytes(CallerStepOutput() + shown.substr(2), run.out));
    auto expected = before;
    expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 75);
    EXPECT_TRUE(SameFiles(expected, tree_.Files()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsShutOutLock,
    ::testing::Values(
        ShutOutLockCase{"where_files_may_be_added",
                        {"VORTELLA_SHIM_FAIL=accesscheck+write:\\VORTELLA.LCK:5"},
                        {"VORTELLA_SHIM_FAIL=open:\\VORTELLA.LCK:5:1"},
                        false,
                        "; a run makes it again: a new one with an access list made then, renamed over it",
                        0},
        ShutOutLockCase{"where_no_file_may_be_added",
                        {"VORTELLA_SHIM_FAIL=accesscheck+write:\\VORTELLA.LCK:5;accesscheck+write:\\TXT:5"},
                        {"VORTELLA_SHIM_FAIL=open:\\VORTELLA.LCK:5:1;open:\\.VORTELLA.LCK.vortella-new:5"},
                        false,
                        "",
                        75},
        ShutOutLockCase{"where_the_old_one_may_not_be_replaced",
                        {"VORTELLA_SHIM_FAIL=accesscheck:\\VORTELLA.LCK:5;accesscheck+delete-child:\\TXT:5"},
                        {"VORTELLA_SHIM_FAIL=open:\\VORTELLA.LCK:5:1;setinfo+rename:\\.VORTELLA.LCK.vortella-new:5"},
                        false,
                        "",
                        75},
        ShutOutLockCase{"read_only", {}, {}, true, "", 75},
        ShutOutLockCase{"with_a_new_one_left_by_a_killed_run",
                        {"VORTELLA_SHIM_FAIL=accesscheck+write:\\VORTELLA.LCK:5"},
                        {"VORTELLA_SHIM_FAIL=open:\\VORTELLA.LCK:5:1"},
                        false,
                        "; a run makes it again: a new one with an access list made then, renamed over it",
                        0,
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e

namespace vortella::e2e {
namespace {

struct DurabilityCase {
  const char* name;
  std::vector<std::string> settings;
  int number;            // the error shown, logged and exited with
  bool plain_replaced;   // the store was put in place before it failed
};

void PrintTo(const DurabilityCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsDurability : public E2eWindowsHost, public ::testing::WithParamInterface<DurabilityCase> {};

// A step that makes a bulletin durable, or keeps the sysop's access list on
// it, and fails is reported and logged, never passed over: the flush before
// the rename (the old list stays), the flush after the rename through the
// handle, which is what makes the rename durable (the new list is there,
// but not known to be on the disk), and the access list given to the new
// file (which would otherwise stand with what the directory gives).
TEST_P(E2eWindowsDurability, FailuresAreReported) {
  const DurabilityCase& c = GetParam();
  const RunResult run = RunShimmed(c.settings);

  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.number)) << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall) + ScreenErrorLine(c.number), run.out));
  auto expected = before_;
  if (c.plain_replaced) expected[kPlainPath] = Recorded().at(kPlainPath);
  expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", c.number);
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsDurability,
    ::testing::Values(
        DurabilityCase{"flush_before_the_rename", {"VORTELLA_SHIM_FAIL=flush:\\.VORTELLA.ASC.vortella-new:29"}, 57,
                       false},
        DurabilityCase{"flush_after_the_posix_rename",
                       {"VORTELLA_SHIM_WINDOWS=rename-ex", "VORTELLA_SHIM_FAIL=flush+renamed:\\.VORTELLA.ASC.vortella-new:29"},
                       57, true},
        DurabilityCase{"access_list_not_kept",
                       {"VORTELLA_SHIM_WINDOWS=protected-list",
                        "VORTELLA_SHIM_FAIL=setsecurity:\\.VORTELLA.ASC.vortella-new:5"},
                       75, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The error log's flush that fails is not passed over either: the lines
// may not be on the disk, so the run ends in the fatal report.
TEST_F(E2eWindowsHost, ErrorLogThatIsNotFlushedEndsInTheFatalReport) {
  const RunResult run = RunShimmed({"VORTELLA_SHIM_FAIL=open+delete:\\VORTELLA.ANS:5;"
                                    "setinfo+rename-ex:VORTELLA.ANS.vortella-new*:5;"
                                    "move:VORTELLA.ANS.vortella-new*:5;flush:\\TOLVERR.LOG:29"});

  EXPECT_TRUE(run.out.starts_with(RecordedOutput(kWindowsCall) + ScreenErrorLine(75) + "\r\nDevice I/O error in line"))
      << Escaped(run.out);
}

}  // namespace
}  // namespace vortella::e2e

namespace vortella::e2e {
namespace {

struct ReparseCase {
  const char* name;
  const char* reparse;  // VORTELLA_SHIM_REPARSE
  bool refused;         // a link: the run stops at it with 75
};

void PrintTo(const ReparseCase& c, std::ostream* os) { *os << c.name; }

class E2eWindowsReparsePoint : public E2eWindowsHost, public ::testing::WithParamInterface<ReparseCase> {};

// A symbolic link in the place of the stored list or the caller file is
// refused (75): what it leads to would be published. A file kept by a
// cloud or deduplication service is a reparse point too, but the file
// itself: it is read and replaced as any file is.
TEST_P(E2eWindowsReparsePoint, OnlyLinksAreRefused) {
  const ReparseCase& c = GetParam();
  const RunResult run = RunShimmed({std::string("VORTELLA_SHIM_REPARSE=") + c.reparse});

  if (c.refused) {
    EXPECT_EQ(run.Status(), "exit 75") << run.err;
    EXPECT_TRUE(SameBytes(CallerStepOutput() + ScreenErrorLine(75), run.out)) << Escaped(run.out);
    auto expected = before_;
    expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 75);
    EXPECT_TRUE(SameFiles(expected, tree_.Files()));
  } else {
    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
    EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsReparsePoint,
    ::testing::Values(ReparseCase{"stored_list_link", "\\VORTELLA.ASC:a000000c", true},
                      ReparseCase{"caller_file_link", "\\SYSINFO.BBS:a000000c", true},
                      ReparseCase{"stored_list_junction", "\\VORTELLA.ASC:a0000003", true},
                      ReparseCase{"cloud_stored_list", "\\VORTELLA.ASC:9000001a", false},
                      ReparseCase{"deduplicated_caller_file", "\\SYSINFO.BBS:80000013", false},
                      ReparseCase{"cloud_bulletins", "\\VORTELLA.ASC:9000001a;\\VORTELLA.ANS:9000001a", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A link in the error log's place is not written through: the run that
// would log ends in the fatal report instead.
TEST_F(E2eWindowsHost, ErrorLogLinkIsNotWrittenThrough) {
  tree_.WriteFile("TOLVERR.LOG", "");
  const RunResult run = RunShimmed({"VORTELLA_SHIM_REPARSE=\\TOLVERR.LOG:a000000c",
                                    "VORTELLA_SHIM_FAIL=open+delete:\\VORTELLA.ANS:5;"
                                    "setinfo+rename-ex:VORTELLA.ANS.vortella-new*:5;move:VORTELLA.ANS.vortella-new*:5"});

  EXPECT_TRUE(run.out.starts_with(RecordedOutput(kWindowsCall) + "\r\nPath/File access error in line"))
      << Escaped(run.out);
  EXPECT_EQ(tree_.ReadFile("TOLVERR.LOG"), "");
}

}  // namespace
}  // namespace vortella::e2e

namespace vortella::e2e {
namespace {

// A path in VORTELLA.CFG is read in the OEM code page, as DOS read it (437
// here): the output directory "T", 94, "XT" is TöXT, not what the ANSI code
// page (1252: a closing quote) or UTF-8 (no letter at all) would make of it.
TEST_F(E2eWindowsProgram, ConfigurationPathsAreReadInTheOemCodePage) {
  const std::string directory = "BBS/T\xc3\xb6XT";
  board_.output_dir = "C:\\BBS\\T\x94XT\\";
  tree_.WriteFile("BBS/VORTELLA.CFG", board_.Config());
  tree_.WriteFile(directory + "/VORTELLA.ASC", PlainBulletin(Mode::kSysInfo, board_, kWindowsStored));
  tree_.WriteFile(directory + "/VORTELLA.ANS", ColourBulletin(Mode::kSysInfo, board_, kWindowsStored));

  const RunResult run = Run();

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, board_, NewList()), tree_.ReadFile(directory + "/VORTELLA.ASC")));
  EXPECT_TRUE(SameBytes(ColourBulletin(Mode::kSysInfo, board_, NewList()), tree_.ReadFile(directory + "/VORTELLA.ANS")));
}

}  // namespace
}  // namespace vortella::e2e

namespace vortella::e2e {
namespace {

// An output directory on a share (\\SERVER\SHARE\...) goes to the system
// as "\\?\UNC\SERVER\SHARE\...": the share under wine is the prefix's
// dosdevices/unc/SERVER/SHARE, here the tree's BBS directory.
TEST_F(E2eWindowsProgram, OutputDirectoryOnAShareWorks) {
  const std::string server = "VORTELLA" + std::to_string(::getpid());
  const std::string unc = Setting("WINEPREFIX") + "/dosdevices/unc/" + server;
  ASSERT_EQ(::mkdir((Setting("WINEPREFIX") + "/dosdevices/unc").c_str(), 0755) == 0 || errno == EEXIST, true);
  ASSERT_EQ(::mkdir(unc.c_str(), 0755), 0) << unc;
  ASSERT_EQ(::symlink(tree_.HostPath("BBS").c_str(), (unc + "/BOARD").c_str()), 0);
  board_.output_dir = "\\\\" + server + "\\BOARD\\TXT\\";
  tree_.WriteFile("BBS/VORTELLA.CFG", board_.Config());

  const RunResult run = Run();

  ::unlink((unc + "/BOARD").c_str());
  ::rmdir(unc.c_str());
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  auto expected = Recorded();
  expected["BBS/VORTELLA.CFG"] = board_.Config();
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
}

}  // namespace
}  // namespace vortella::e2e
