// End-to-end: what the POSIX host makes of the system's odder answers, given
// through the system-call shim where no file system here gives them: a
// permission question a container's filter refuses, a file system that
// counts no names, locks a share does not keep, a put-right of the lock
// file's bits that fails, names longer than the system takes.
//
// They rest on the host's system calls, so they are not in the E2e suite
// that also runs against the Windows build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/host_board.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

// Older container runtimes' filters refuse faccessat2 (EPERM), older
// systems do not know it (ENOSYS): the answer is asked of the older call,
// so a call is neither lost to the refusal nor is a read-only bulletin
// taken for a writable one, and --check foretells the same as where the
// call is known.
TEST(HostFaults, RefusedPermissionQuestionIsAskedAgain) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  for (const char* error : {"EPERM", "ENOSYS"}) {
    for (const bool read_only : {false, true}) {
      SCOPED_TRACE(std::string(error) + (read_only ? ", read-only plain bulletin" : ""));
      DriveTree tree;
      SetUpStoredBoard(tree);
      if (read_only) tree.Chmod(kPlain, 0444);
      const auto before = tree.Files();
      const std::string refused = std::string("VORTELLA_SHIM_FAIL=faccessat:*:") + error;
      const auto check = [&](std::vector<std::string> shim_settings) {
        return tree.Run({.args = {"--check"}, .working_dir = "BBS", .unprivileged = true,
                         .extra_env = std::move(shim_settings), .preload = {VORTELLA_SHIM}}).out;
      };
      EXPECT_TRUE(SameBytes(check({}), check({refused})));

      const RunResult run = RunShimmed(tree, {refused}, true);

      if (read_only) {
        EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(75), run.out));
        EXPECT_TRUE(SameFiles(WithLog(WithLock(before), 75), tree.Files()));
      } else {
        EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out)) << run.err;
        EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
      }
    }
  }
}

// A file system that counts no names (a link count of 0) has no file with
// another name: the store, the caller file, the lock file and the log are
// the program's own.
TEST(HostFaults, FileSystemThatCountsNoNamesHasNoOtherNames) {
  {
    SCOPED_TRACE("a recorded call");
    DriveTree tree;
    SetUpStoredBoard(tree);
    const auto before = tree.Files();

    const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_NO_LINKS=*"});

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
  }
  {
    SCOPED_TRACE("an error logged");
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kPlain, "");
    tree.WriteFile("TOLVERR.LOG", "");
    const auto before = tree.Files();

    const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_NO_LINKS=*"});

    EXPECT_TRUE(SameBytes(ErrorOutput(62), run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithLog(WithLock(before), 62), tree.Files()));
  }
}

// A share without such locks (NFS without its lock service: ENOLCK) or a
// file system that does not know them has no turn at the log to take: the
// lines are appended without one, never lost.
TEST(HostFaults, LogOnAFileSystemWithoutTurnsIsAppendedToWithoutOne) {
  for (const char* error : {"ENOLCK", "EINVAL", "EOPNOTSUPP"}) {
    SCOPED_TRACE(error);
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kPlain, "");
    const char kOld[] = "OLD LINE\r\n\x1a";
    tree.WriteFile("TOLVERR.LOG", kOld);
    const auto before = tree.Files();

    const RunResult run = RunShimmed(tree, {std::string("VORTELLA_SHIM_FAIL=flock:/TOLVERR.LOG:") + error});

    EXPECT_TRUE(SameBytes(ErrorOutput(62), run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithLog(WithLock(before), 62, kOld), tree.Files()));
  }
}

// A put-right of the lock file's bits or group that the system fails is an
// error: the run does not go on with a lock file open to readers, and the
// list is kept. (Where the file system keeps no modes, EPERM, the file keeps
// what it has and the run goes on.)
TEST(HostFaults, FailingPutRightOfTheLockFileIsAnError) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  struct Case {
    const char* call;
    const char* error;
    unsigned mode;  // the lock file's before the run; the board's are 0660
    bool recorded;
  };
  // A lock file of 0600 is widened in place, by fchmod; one of 0644 is
  // narrowed by a fresh file, made for its user alone and then given the
  // board's bits by fchmod too.
  for (const Case c : {Case{"fchmod", "EIO", 0600u, false}, Case{"fchmod", "EPERM", 0600u, true},
                       Case{"fchmod", "EIO", 0644u, false}, Case{"fchmod", "EPERM", 0644u, true}}) {
    SCOPED_TRACE(std::string(c.call) + " " + c.error + ", lock file mode " + std::to_string(c.mode));
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.Chmod(kPlain, 0664);
    tree.WriteFile(kLockFile, "", c.mode);
    const auto before = tree.Files();

    const RunResult run =
        RunShimmed(tree, {std::string("VORTELLA_SHIM_FAIL=") + c.call + ":VORTELLA.LCK*:" + c.error}, true);

    if (c.recorded) {
      EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out)) << run.err;
    } else {
      EXPECT_TRUE(SameBytes(ErrorOutput(57), run.out)) << run.err;
      EXPECT_TRUE(SameFiles(WithLog(before, 57), tree.Files()));
    }
    EXPECT_FALSE(tree.Exists(StandInOf(kLockFile)));
  }
}

// A name longer than the system takes, of a directory or of a file, or a
// path longer than the system takes, is a bad file name (64), not a missing
// path or a refusal.
TEST(HostFaults, NamesTooLongAreBadFileNames) {
  const std::string long_name(300, 'N');
  std::string long_path = "C:\\BBS";
  while (long_path.size() < 4200) long_path += "\\" + std::string(200, 'P');
  struct Case {
    const char* name;
    std::string output_dir;
    std::vector<std::string> args;
    std::string expected_out;
  };
  const Case cases[] = {
      {"an output directory's name", "C:\\BBS\\" + long_name, {}, ErrorOutput(64)},
      {"an output directory's path", long_path, {}, ErrorOutput(64)},
      {"a drop file's directory", "C:\\BBS\\TXT", {"/DROP=C:\\BBS\\" + long_name + "\\DOOR32.SYS"}, ErrorOutput(64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveTree tree;
    SetUpStoredBoard(tree, Board{.output_dir = c.output_dir});
    const auto before = tree.Files();

    const RunResult run = tree.Run({.args = c.args, .working_dir = "BBS"});

    EXPECT_TRUE(SameBytes(c.expected_out, run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithLog(before, 64), tree.Files()));
  }
}

}  // namespace
}  // namespace vortella::e2e
