// End-to-end: the node lock on the POSIX host. Whoever may open its file
// may hold every node off (a read lock needs only read access), so the
// file's bits keep out everyone who may not write the bulletins, and it is
// never modelled on a link. The lock is held until both bulletins are in
// place, and a lock call that fails is an error, never a lock.
//
// They rest on POSIX owners, modes and record locks, so they are not in the
// E2e suite that also runs against the Windows build.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/host_board.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr gid_t kBoardGroup = 4243;

// A neighbour's try at the lock file: 'r' when it may not open it for
// reading, 'l' when it holds a read lock on it.
char TakeReadLock(const std::string& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? 'r' : 'e';
  struct flock shared {};
  shared.l_type = F_RDLCK;
  return ::fcntl(fd, F_OFD_SETLK, &shared) == 0 ? 'l' : 'n';
}

// A user who may only read the bulletins, a member of the board's group or
// anyone once the sysop has made the board's tree readable to all (chmod -R
// a+rX), cannot open the lock file and hold the nodes off with a read lock:
// the lock file gives the group read only with write, and the run that owns
// it takes the bits away again before it locks.
TEST(HostFaults, ReadersWhoMayNotWriteCannotHoldTheNodesOff) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run other users";
  struct Case {
    const char* name;
    bool readable_to_all;  // chmod -R a+rX after the first run
    std::vector<gid_t> reader_groups;
  };
  for (const Case& c : {Case{"a member of the board's group", false, {kBoardGroup}},
                        Case{"anyone after chmod -R a+rX", true, {}}}) {
    SCOPED_TRACE(c.name);
    DriveTree tree;
    SetUpStoredBoard(tree);
    for (const char* shared : {"BBS/TXT", kPlain, kColour}) {
      ASSERT_EQ(::chown(tree.HostPath(shared).c_str(), kUnprivilegedId, kBoardGroup), 0) << shared;
    }
    const RunResult first = tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}});
    ASSERT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), first.out));
    if (c.readable_to_all) tree.Chmod(kLockFile, 0644);
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "VORED VAZU"));
    const RunResult second = tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}});
    ASSERT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, "VORED VAZU")), second.out));
    EXPECT_EQ(ModeOf(tree, kLockFile), 0600u);

    const std::string lock_file = tree.HostPath(kLockFile);
    Neighbour reader([&] { return TakeReadLock(lock_file); }, c.reader_groups);
    EXPECT_EQ(reader.Result(), 'r') << "l: holds a read lock on the lock file";
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "ZENO ZAKA"));
    const auto started = Clock::now();
    const RunResult run =
        tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}, .timeout_ms = 15000});

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, "ZENO ZAKA")), run.out));
    EXPECT_LT(Clock::now() - started, milliseconds(5000));
  }
}

// The lock is held until both bulletins are in place: a second node that
// starts while the first is about to rename either of them into place waits
// for it, and both calls are on both bulletins.
TEST(HostFaults, LockIsHeldUntilBothBulletinsAreInPlace) {
  for (const char* bulletin : {"/VORTELLA.ASC", "/VORTELLA.ANS"}) {
    SCOPED_TRACE(std::string("the first run held before its rename to ") + bulletin);
    DriveTree tree;
    SetUpStoredBoard(tree);
    const std::string go = tree.HostPath("go");
    const std::string trace = tree.HostPath("second.trace");

    RunResult first;
    std::thread first_run([&] {
      first = RunShimmed(tree, {"VORTELLA_SHIM_PAUSE=rename:" + std::string(bulletin) + ":" + go});
    });
    const auto waited = [](const std::function<bool()>& done) {
      for (const auto until = Clock::now() + std::chrono::seconds(10); !done() && Clock::now() < until;) {
        std::this_thread::sleep_for(milliseconds(5));
      }
      return done();
    };
    const bool held = waited([&] { return tree.Exists("go.paused"); });
    EXPECT_TRUE(held) << "the first run never came to its rename";
    // The second node, which reads its caller before it waits for the lock.
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "ZENO ZAKA"));
    RunResult second;
    std::thread second_run([&] { second = RunShimmed(tree, {"VORTELLA_SHIM_TRACE=" + trace}); });
    EXPECT_TRUE(waited([&] {
      std::ifstream calls(trace);
      return std::string(std::istreambuf_iterator<char>(calls), {}).find("/VORTELLA.LCK\n") != std::string::npos;
    })) << "the second run never came to the lock";
    std::this_thread::sleep_for(milliseconds(300));
    tree.WriteFile("go", "");
    first_run.join();
    second_run.join();

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), first.out));
    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, "ZENO ZAKA")), second.out));
    const auto both = NewList(NewList(), "ZENO ZAKA");
    EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, {}, both), tree.ReadFile(kPlain)));
    EXPECT_TRUE(SameBytes(ColourBulletin(Mode::kSysInfo, {}, both), tree.ReadFile(kColour)));
    EXPECT_FALSE(tree.Exists("TOLVERR.LOG"));
  }
}

// A run that owns the lock file takes from it the bits that let in readers
// who may not write: any bits for others, the group's read without its
// write. One it does not own, or one that has another name besides (which
// may be anyone's file), it leaves as it is (and uses).
TEST(HostFaults, LockFileOfTheRunsOwnIsPutRight) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  struct Case {
    unsigned owner;
    unsigned mode;
    unsigned after;
    bool as_root = false;
    bool other_name = false;
  };
  for (const Case c : {Case{kUnprivilegedId, 0644, 0600}, Case{kUnprivilegedId, 0640, 0600},
                       Case{kUnprivilegedId, 0604, 0600}, Case{kUnprivilegedId, 0666, 0660},
                       Case{kUnprivilegedId, 0664, 0660}, Case{kUnprivilegedId, 0660, 0660},
                       Case{kUnprivilegedId, 0600, 0600}, Case{0, 0666, 0666},
                       Case{kUnprivilegedId, 0644, 0644, true}, Case{kUnprivilegedId, 0644, 0644, false, true}}) {
    SCOPED_TRACE("owner " + std::to_string(c.owner) + ", mode " + std::to_string(c.mode) +
                 (c.as_root ? ", run as root" : "") + (c.other_name ? ", another name" : ""));
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kLockFile, "");
    ASSERT_EQ(::chown(tree.HostPath(kLockFile).c_str(), c.owner, c.owner), 0);
    tree.Chmod(kLockFile, c.mode);
    if (c.other_name) {
      ASSERT_EQ(::link(tree.HostPath(kLockFile).c_str(), tree.HostPath("OTHER").c_str()), 0);
    }

    const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = !c.as_root});

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
    EXPECT_EQ(ModeOf(tree, kLockFile), c.after);
  }
}

// A plain bulletin that is a link (symbolic, or a hard link to a file with
// another name) is no model for the lock file: it may lead to anyone's file,
// whose group and bits the lock file would keep for good.
TEST(HostFaults, LockFileIsNotModelledOnALink) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to give a file the board's group";
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile("PRIVATE", "THE SYSOP'S PRIVATE NOTES\r\n", 0660);
    ASSERT_EQ(::chown(tree.HostPath("PRIVATE").c_str(), 0, kBoardGroup), 0);
    ::unlink(tree.HostPath(kPlain).c_str());
    const std::string secret = tree.HostPath("PRIVATE");
    ASSERT_EQ(hard ? ::link(secret.c_str(), tree.HostPath(kPlain).c_str())
                   : ::symlink(secret.c_str(), tree.HostPath(kPlain).c_str()),
              0);

    const RunResult run = tree.Run({.working_dir = "BBS"});

    EXPECT_TRUE(SameBytes(ErrorOutput(75), run.out));
    struct stat lock {};
    ASSERT_EQ(::lstat(tree.HostPath(kLockFile).c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 07777, 0600u) << "the bits of a new file, for its user only";
    EXPECT_NE(lock.st_gid, kBoardGroup);
  }
}

// A lock call the system fails is an error: no run goes on as if it held
// the lock, and the list is kept.
TEST(HostFaults, LockCallThatFailsIsAnError) {
  struct Case {
    const char* error;
    int number;
  };
  for (const Case c : {Case{"ENOLCK", 75}, Case{"EIO", 57}, Case{"EINVAL", 75}}) {
    SCOPED_TRACE(c.error);
    DriveTree tree;
    SetUpStoredBoard(tree);
    const auto before = WithLock(tree.Files());

    const RunResult run = RunShimmed(tree, {std::string("VORTELLA_SHIM_FAIL=fcntl:/VORTELLA.LCK:") + c.error});

    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_TRUE(SameBytes(ErrorOutput(c.number), run.out));
    EXPECT_TRUE(SameFiles(WithLog(before, c.number), tree.Files()));
  }
}

}  // namespace
}  // namespace vortella::e2e
