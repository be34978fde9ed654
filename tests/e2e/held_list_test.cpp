// End-to-end, the POSIX host: the list held beside a plain bulletin that
// could not take it. A rename over the bulletin refused once the new list is
// complete costs no call: the list is kept, whole and durable, under the
// held name, noticed on the screen and in the log, and the next run reads
// the store from it and puts its own list in place by way of that name. A
// file at that name that the board may not trust is passed over, never read.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/host_board.h"

namespace vortella::e2e {
namespace {

constexpr char kHeld[] = "BBS/TXT/.VORTELLA.ASC.vortella-pending";
const std::string kHeldNotice = "VORTELLA.ASC NOT REPLACED, CALL KEPT IN .VORTELLA.ASC.vortella-pending";
const std::string kRefusedNotice = ".VORTELLA.ASC.vortella-pending REFUSED, NOT READ";
constexpr char kSecondCaller[] = "RURAD RODA";

std::string NoticeLine(const std::string& notice) { return "03-14-1996 22:17:05 " + notice + "\r\n"; }

// The bulletins after a run that wrote the list, the plain one as before.
std::map<std::string, std::string> HeldFiles(std::map<std::string, std::string> files,
                                             const std::vector<std::string>& list, const std::string& log) {
  files[kHeld] = PlainBulletin(Mode::kSysInfo, {}, list);
  files[kColour] = ColourBulletin(Mode::kSysInfo, {}, list);
  files["TOLVERR.LOG"] = log;
  return files;
}

struct RefusedRename {
  const char* name;
  const char* error;
};

void PrintTo(const RefusedRename& c, std::ostream* os) { *os << c.name; }

class HeldList : public ::testing::TestWithParam<RefusedRename> {};

// A plain bulletin that refuses the rename keeps the old list; the new one,
// the call in it, is held and shown in the colour bulletin. The next run
// reads the held list and, the bulletin taking it now, leaves no held list.
// While the bulletin still refuses, the newer list is the held one.
TEST_P(HeldList, KeepsTheCallAndTheNextRunGoesOnFromIt) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  const auto before = WithLock(tree.Files());
  const std::string refused = std::string("VORTELLA_SHIM_FAIL=rename:/VORTELLA.ASC:") + GetParam().error;

  const RunResult held = RunShimmed(tree, {refused});

  EXPECT_EQ(held.Status(), "exit 0") << held.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)) + kHeldNotice + "\r\n", held.out));
  const std::vector<std::string> first = NewList();
  EXPECT_TRUE(SameFiles(HeldFiles(before, first, NoticeLine(kHeldNotice)), tree.Files()));

  // Still refused: the newer list is held in the older one's place.
  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, kSecondCaller));
  auto expected = tree.Files();
  const RunResult still = RunShimmed(tree, {refused});
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kSecondCaller)) + kHeldNotice + "\r\n", still.out));
  const std::vector<std::string> second = NewList(first, kSecondCaller);
  EXPECT_TRUE(SameFiles(HeldFiles(expected, second, NoticeLine(kHeldNotice) + NoticeLine(kHeldNotice)),
                        tree.Files()));

  // Taken at last, by way of the held name.
  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, kCaller));
  expected = tree.Files();
  const std::string trace = tree.HostPath("trace");
  const RunResult taken = RunShimmed(tree, {"VORTELLA_SHIM_TRACE=" + trace});
  EXPECT_EQ(taken.Status(), "exit 0") << taken.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), taken.out));
  const std::vector<std::string> third = NewList(second, kCaller);
  expected.erase(kHeld);
  expected = WithBulletins(expected, Mode::kSysInfo, {}, third);
  auto after = tree.Files();
  after.erase("trace");
  EXPECT_TRUE(SameFiles(expected, after));
  const auto calls = ReadTrace(trace);
  const int to_held = FindCall(calls, {"rename", StandInOf(tree.HostPath(kPlain)), tree.HostPath(kHeld)}, 0, 1 << 30);
  EXPECT_GE(to_held, 0) << "the new list did not go by way of the held name";
  EXPECT_GT(FindCall(calls, {"rename", tree.HostPath(kHeld), tree.HostPath(kPlain)}, 0, 1 << 30), to_held);
}

INSTANTIATE_TEST_SUITE_P(HostFaults, HeldList,
                         ::testing::Values(RefusedRename{"busy", "EBUSY"}, RefusedRename{"not_permitted", "EPERM"},
                                           RefusedRename{"no_room", "ENOSPC"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the held name cannot be had either, nothing is kept there: the
// rename's error is reported as before, and the old list stays.
TEST(HeldListFaults, ARenameRefusedThereTooIsReported) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  const auto before = WithLock(tree.Files());

  const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_FAIL=rename:/VORTELLA.ASC:EIO;rename:.vortella-pending:EIO"});

  EXPECT_EQ(run.Status(), "exit 57") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(57), run.out));
  EXPECT_TRUE(SameFiles(WithLog(before, 57), tree.Files()));
}

enum class Untrusted { kLinkToAList, kOtherName, kAnotherUsers, kDirectory };

struct UntrustedHeldList {
  const char* name;
  Untrusted what;
};

void PrintTo(const UntrustedHeldList& c, std::ostream* os) { *os << c.name; }

class UntrustedHeldLists : public ::testing::TestWithParam<UntrustedHeldList> {};

// A held list reached through a link, one with another name, one of an
// account that is neither the running one nor the bulletin's owner, or
// anything but a file, is passed over and noticed: the store is read from
// the plain bulletin, and what stands there is left alone.
TEST_P(UntrustedHeldLists, AreNeverRead) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  const std::string planted = PlainBulletin(Mode::kSysInfo, {}, {"03-14-1996 22:00:00 SYSOP PW hunter2"});
  const std::string host = tree.HostPath(kHeld);
  switch (GetParam().what) {
    case Untrusted::kLinkToAList:
      tree.WriteFile("LIST", planted);
      ASSERT_EQ(::symlink(tree.HostPath("LIST").c_str(), host.c_str()), 0);
      break;
    case Untrusted::kOtherName:
      tree.WriteFile("LIST", planted);
      ASSERT_EQ(::link(tree.HostPath("LIST").c_str(), host.c_str()), 0);
      break;
    case Untrusted::kAnotherUsers:
      if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to give the list to another user";
      tree.WriteFile(kHeld, planted);
      ASSERT_EQ(::chown(host.c_str(), kNeighbourId, kNeighbourId), 0);
      break;
    case Untrusted::kDirectory:
      ASSERT_EQ(::mkdir(host.c_str(), 0755), 0);
      break;
  }
  const auto before = WithLock(tree.Files());

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(CallerStepOutput() + kRefusedNotice + "\r\n" + OnConsole(Entry(kDefaultTime, kCaller)) + "\r\n",
                        run.out));
  auto expected = WithBulletins(before, Mode::kSysInfo, {}, NewList());
  expected["TOLVERR.LOG"] = NoticeLine(kRefusedNotice);
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(HostFaults, UntrustedHeldLists,
                         ::testing::Values(UntrustedHeldList{"link_to_a_list", Untrusted::kLinkToAList},
                                           UntrustedHeldList{"list_with_another_name", Untrusted::kOtherName},
                                           UntrustedHeldList{"another_users_list", Untrusted::kAnotherUsers},
                                           UntrustedHeldList{"directory", Untrusted::kDirectory}),
                         [](const auto& info) { return std::string(info.param.name); });

// A held list of the bulletin's owner is this board's, whoever runs it: a
// node of its own account, in the board's group, reads it.
TEST(HeldListOwners, TheBulletinsOwnersIsRead) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as another user";
  DriveTree tree;
  SetUpStoredBoard(tree);
  const std::vector<std::string> held = NewList(kStored, kSecondCaller);
  tree.WriteFile(kHeld, PlainBulletin(Mode::kSysInfo, {}, held), 0664);
  for (const char* file : {kPlain, kColour, kHeld}) tree.Chmod(file, 0664);
  tree.Chmod("BBS/TXT", 0777);
  const auto before = WithLock(tree.Files());

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true, .user = kNeighbourId,
                                  .groups = {kUnprivilegedId}});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  auto expected = WithBulletins(before, Mode::kSysInfo, {}, NewList(held, kCaller));
  expected.erase(kHeld);
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

}  // namespace
}  // namespace vortella::e2e

namespace vortella::e2e {
namespace {

// --check reads the store as a run does: from a held list, or past one it
// may not trust; and it writes nothing for either.
TEST(HeldListCheck, ReadsTheStoreAsARunDoes) {
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "held list" : "planted list");
    if (!trusted && !CanDropPrivileges()) GTEST_SKIP() << "needs root to give the planted list to another user";
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kHeld, PlainBulletin(Mode::kSysInfo, {}, NewList(kStored, kSecondCaller)));
    if (!trusted) {
      ASSERT_EQ(::chown(tree.HostPath(kHeld).c_str(), kNeighbourId, kNeighbourId), 0);
    }
    const auto before = tree.Files();

    const RunResult check = tree.Run({.args = {"--check"}, .working_dir = "BBS"});

    EXPECT_EQ(check.Status(), "exit 0") << check.err;
    const std::string held_line =
        "    read from \".VORTELLA.ASC.vortella-pending\" beside it, the newest list, which it did not take\n"
        "    4 entries, newest first:\n"
        "    \"03-14-1996 22:17:05 RURAD RODA\"\n";
    const std::string refused_line =
        "    \".VORTELLA.ASC.vortella-pending\" beside it is not one a run may trust: it is passed over\n"
        "    3 entries, newest first:\n"
        "    \"03-14-1996 21:02:44 RURAD RODA\"\n";
    EXPECT_NE(check.out.find(trusted ? held_line : refused_line), std::string::npos) << check.out;
    EXPECT_TRUE(SameFiles(before, tree.Files()));
  }
}

}  // namespace
}  // namespace vortella::e2e
