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

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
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

// Whether done() comes true within the time (10 s unless told).
bool Waited(const std::function<bool()>& done, milliseconds most = milliseconds(10000)) {
  for (const auto until = Clock::now() + most; !done() && Clock::now() < until;) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  return done();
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
    const bool held = Waited([&] { return tree.Exists("go.paused"); });
    EXPECT_TRUE(held) << "the first run never came to its rename";
    // The second node, which reads its caller before it waits for the lock.
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "ZENO ZAKA"));
    RunResult second;
    std::thread second_run([&] { second = RunShimmed(tree, {"VORTELLA_SHIM_TRACE=" + trace}); });
    EXPECT_TRUE(Waited([&] {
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

// A run that owns the lock file gives it the plain bulletin's group bits,
// the group's read only together with its write, and no bits for others:
// it takes away what lets in readers who may not write, and adds what the
// board's group needs once the sysop has made the bulletins group-writable.
// One it does not own, or one that has another name besides (which may be
// anyone's file), it leaves as it is (and uses).
TEST(HostFaults, LockFileOfTheRunsOwnIsPutRight) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  struct Case {
    unsigned owner;
    unsigned mode;
    unsigned after;
    bool as_root = false;
    bool other_name = false;
    unsigned plain = 0644;
  };
  for (const Case c : {Case{kUnprivilegedId, 0644, 0600}, Case{kUnprivilegedId, 0640, 0600},
                       Case{kUnprivilegedId, 0604, 0600}, Case{kUnprivilegedId, 0666, 0600},
                       Case{kUnprivilegedId, 0664, 0600}, Case{kUnprivilegedId, 0660, 0600},
                       Case{kUnprivilegedId, 0600, 0600}, Case{0, 0666, 0666},
                       Case{kUnprivilegedId, 0644, 0644, true}, Case{kUnprivilegedId, 0644, 0644, false, true},
                       Case{kUnprivilegedId, 0600, 0660, false, false, 0664},
                       Case{kUnprivilegedId, 0644, 0660, false, false, 0664},
                       Case{kUnprivilegedId, 0666, 0660, false, false, 0660},
                       Case{kUnprivilegedId, 0660, 0620, false, false, 0620}}) {
    SCOPED_TRACE("owner " + std::to_string(c.owner) + ", mode " + std::to_string(c.mode) +
                 (c.as_root ? ", run as root" : "") + (c.other_name ? ", another name" : "") + ", bulletin " +
                 std::to_string(c.plain));
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.Chmod(kPlain, c.plain);
    tree.WriteFile(kLockFile, "");
    ASSERT_EQ(::chown(tree.HostPath(kLockFile).c_str(), c.owner, c.owner), 0);
    tree.Chmod(kLockFile, c.mode);
    if (c.other_name) {
      ASSERT_EQ(::link(tree.HostPath(kLockFile).c_str(), tree.HostPath("OTHER").c_str()), 0);
    }

    const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = !c.as_root});

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
    EXPECT_EQ(ModeOf(tree, kLockFile), c.after);
    EXPECT_FALSE(tree.Exists(StandInOf(kLockFile)));
  }
}

// The board as the README sets it up after a first run with umask 022:
// the sysop gives the bulletins the board's group and its write bit, and
// the lock file, made for its user alone when no bulletin was there, is
// given the group's bits by the next run of its user, so that the other
// node's user may take the lock. With no bulletin yet, a new lock file
// takes its group bits from the directory it is made in.
TEST(HostFaults, LockFileFollowsTheBoardsGroupOnceTheBulletinsHaveIt) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run other users";
  for (const bool directory_of_the_group : {false, true}) {
    SCOPED_TRACE(directory_of_the_group ? "an output directory of the board's group" : "a directory of the first user's");
    DriveTree tree;
    SetUpStoredBoard(tree);
    ::unlink(tree.HostPath(kPlain).c_str());
    ::unlink(tree.HostPath(kColour).c_str());
    if (directory_of_the_group) {
      ASSERT_EQ(::chown(tree.HostPath(kOutputDir).c_str(), kUnprivilegedId, kBoardGroup), 0);
      tree.Chmod(kOutputDir, 02775);
    }
    const RunResult first = tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}});
    ASSERT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), first.out)) << first.err;
    EXPECT_EQ(ModeOf(tree, kLockFile), directory_of_the_group ? 0660u : 0600u);
    if (!directory_of_the_group) {
      ASSERT_EQ(::chown(tree.HostPath(kOutputDir).c_str(), kUnprivilegedId, kBoardGroup), 0);
      tree.Chmod(kOutputDir, 0775);
    }
    for (const char* bulletin : {kPlain, kColour}) {
      ASSERT_EQ(::chown(tree.HostPath(bulletin).c_str(), kUnprivilegedId, kBoardGroup), 0);
      tree.Chmod(bulletin, 0664);
    }
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "VORED VAZU"));
    const RunResult second = tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}});
    ASSERT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, "VORED VAZU")), second.out)) << second.err;
    EXPECT_EQ(ModeOf(tree, kLockFile), 0660u);

    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "ZENO ZAKA"));
    const RunResult other_node =
        tree.Run({.working_dir = "BBS", .unprivileged = true, .user = kNeighbourId, .groups = {kBoardGroup}});

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, "ZENO ZAKA")), other_node.out)) << other_node.err;
  }
}

// A reader who holds a read lock on the lock file keeps no node off: one
// who opened it while its bits let it in (after a chmod -R a+rX), or one of
// the board's group on a lock file whose bits are already the board's (as
// one narrowed in place is). The run of the lock file's owner puts a fresh
// lock file in place by rename, and every run checks after locking that
// the file it locked is still the one at the name.
TEST(HostFaults, ReaderWithAnOldLockDescriptorHoldsNoNodeOff) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run other users";
  constexpr unsigned kOtherNode = 4245;
  struct Case {
    const char* name;
    unsigned reader_finds;  // the lock file's bits when the reader opens it
    std::vector<gid_t> reader_groups;
  };
  for (const Case& c :
       {Case{"anyone after chmod -R a+rX", 0664, {}}, Case{"one of the board's group", 0660, {kBoardGroup}}}) {
    SCOPED_TRACE(c.name);
    DriveTree tree;
    SetUpStoredBoard(tree);
    for (const char* shared : {kOutputDir, kPlain, kColour}) {
      ASSERT_EQ(::chown(tree.HostPath(shared).c_str(), kUnprivilegedId, kBoardGroup), 0) << shared;
    }
    tree.Chmod(kOutputDir, 0775);
    tree.Chmod(kPlain, 0664);
    tree.Chmod(kColour, 0664);
    const RunResult first = tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}});
    ASSERT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), first.out)) << first.err;
    ASSERT_EQ(ModeOf(tree, kLockFile), 0660u);
    tree.Chmod(kLockFile, c.reader_finds);
    struct stat old {};
    ASSERT_EQ(::lstat(tree.HostPath(kLockFile).c_str(), &old), 0);
    const std::string lock_file = tree.HostPath(kLockFile);
    Neighbour reader([&] { return TakeReadLock(lock_file); }, c.reader_groups);
    ASSERT_EQ(reader.Result(), 'l');

    // Another node's run, which may not replace the lock file, begins to
    // wait on the old file; then the run of the lock file's owner.
    RunResult other_node;
    const auto started = Clock::now();
    std::thread other([&] {
      other_node = tree.Run({.working_dir = "BBS", .unprivileged = true, .user = kOtherNode,
                             .groups = {kBoardGroup}, .timeout_ms = 15000});
    });
    std::this_thread::sleep_for(milliseconds(500));
    const RunResult owner =
        tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}, .timeout_ms = 15000});
    other.join();
    const auto took = Clock::now() - started;

    EXPECT_EQ(owner.Status(), "exit 0") << owner.err;
    EXPECT_EQ(other_node.Status(), "exit 0") << other_node.err;
    EXPECT_LT(took, milliseconds(5000));
    struct stat now {};
    ASSERT_EQ(::lstat(tree.HostPath(kLockFile).c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode & 07777, 0660u);
    EXPECT_EQ(now.st_gid, kBoardGroup);
    EXPECT_FALSE(tree.Exists(StandInOf(kLockFile)));
    EXPECT_FALSE(tree.Exists("TOLVERR.LOG"));
  }
}

// Two runs of the lock file's owner that meet a reader's lock together
// never both go on past the lock. The first is held at its first try at the
// lock, having opened the old file; the second is held where it has put a
// fresh lock file in place and goes on under it, or where it is about to,
// as the reader lets go of the old one. The first, let go then, waits for
// the second, and both calls are on both bulletins.
TEST(HostFaults, RunsThatMeetAReaderTogetherTakeTheLockInTurn) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root for a reader of another user";
  struct Case {
    const char* name;
    const char* second_held_at;
    bool reader_lets_go;
  };
  for (const Case& c : {Case{"the second has put its fresh lock file in place", "rename:/VORTELLA.ASC", false},
                        Case{"the reader lets go as the second puts its fresh one in place", "rename:/VORTELLA.LCK",
                             true}}) {
    SCOPED_TRACE(c.name);
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kLockFile, "", 0644);
    ASSERT_EQ(::chown(tree.HostPath(kLockFile).c_str(), 0, 0), 0);
    const std::string lock_file = tree.HostPath(kLockFile);
    auto reader = std::make_unique<Neighbour>([&] { return TakeReadLock(lock_file); });
    ASSERT_EQ(reader->Result(), 'l');

    RunResult first, second;
    std::atomic<bool> first_ended = false;
    std::thread first_run([&] {
      first = RunShimmed(tree, {"VORTELLA_SHIM_PAUSE=fcntl:/VORTELLA.LCK:" + tree.HostPath("first")});
      first_ended = true;
    });
    EXPECT_TRUE(Waited([&] { return tree.Exists("first.paused"); })) << "the first run never came to the lock";
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "ZENO ZAKA"));
    std::thread second_run([&] {
      const std::string held = std::string(c.second_held_at) + ":" + tree.HostPath("second");
      second = RunShimmed(tree, {"VORTELLA_SHIM_PAUSE=" + held});
    });
    EXPECT_TRUE(Waited([&] { return tree.Exists("second.paused"); })) << "the second run was never held";
    if (c.reader_lets_go) reader.reset();
    tree.WriteFile("first", "");
    const bool first_went_on = Waited([&] { return first_ended.load(); }, milliseconds(1500));
    tree.WriteFile("second", "");
    second_run.join();
    first_run.join();

    EXPECT_FALSE(first_went_on) << "the first run went on past the lock while the second held it";
    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, "ZENO ZAKA")), second.out)) << second.err;
    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), first.out)) << first.err;
    const auto both = NewList(NewList(kStored, "ZENO ZAKA"));
    EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, {}, both), tree.ReadFile(kPlain)));
    EXPECT_TRUE(SameBytes(ColourBulletin(Mode::kSysInfo, {}, both), tree.ReadFile(kColour)));
    EXPECT_FALSE(tree.Exists(StandInOf(kLockFile)));
    EXPECT_FALSE(tree.Exists("TOLVERR.LOG"));
  }
}

// Where no fresh lock file can be put in place (an output directory the
// run may not write), the bits are taken on the lock file itself.
TEST(HostFaults, LockFileThatCannotBeReplacedIsNarrowedInPlace) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  SetUpStoredBoard(tree);
  tree.WriteFile(kLockFile, "", 0644);
  ASSERT_EQ(::chown(tree.HostPath(kOutputDir).c_str(), 0, 0), 0);
  const auto before = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true});

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(75), run.out)) << run.err;
  EXPECT_TRUE(SameFiles(WithLog(before, 75), tree.Files()));
  EXPECT_EQ(ModeOf(tree, kLockFile), 0600u);
}

// A lock file in an output directory anyone may write, owned by neither the
// running user nor root, may have been put there by anyone to hold every
// node off: it is refused at once with 75. The run's own and root's are
// used.
TEST(HostFaults, LockFilePlantedInADirectoryAnyoneMayWriteIsRefused) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run other users";
  for (const unsigned owner : {kNeighbourId, kUnprivilegedId, 0U}) {
    SCOPED_TRACE("owner " + std::to_string(owner));
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.Chmod(kOutputDir, 0777);
    tree.WriteFile(kLockFile, "", 0666);
    ASSERT_EQ(::chown(tree.HostPath(kLockFile).c_str(), owner, owner), 0);
    const auto before = WithLock(tree.Files());
    const std::string lock_file = tree.HostPath(kLockFile);
    std::unique_ptr<Neighbour> planter;
    if (owner == kNeighbourId) {
      planter = std::make_unique<Neighbour>([&] { return TakeReadLock(lock_file); });
      ASSERT_EQ(planter->Result(), 'l');
    }

    const auto started = Clock::now();
    const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true, .timeout_ms = 15000});

    if (owner == kNeighbourId) {
      EXPECT_TRUE(SameBytes(ErrorOutput(75), run.out)) << run.err;
      EXPECT_TRUE(SameFiles(WithLog(before, 75), tree.Files()));
      EXPECT_LT(Clock::now() - started, milliseconds(5000));
    } else {
      EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out)) << run.err;
    }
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

    EXPECT_EQ(run.Status(), "exit " + std::to_string(c.number)) << run.err;
    EXPECT_TRUE(SameBytes(ErrorOutput(c.number), run.out));
    EXPECT_TRUE(SameFiles(WithLog(before, c.number), tree.Files()));
  }
}

}  // namespace
}  // namespace vortella::e2e
