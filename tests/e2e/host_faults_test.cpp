// End-to-end: the POSIX host against what real systems bring. Failing disks
// and network shares (a system-call shim preloaded into the program makes a
// chosen call fail with a chosen errno, gives short reads or hides /proc),
// files planted in the program's way (links, pipes, devices, sockets),
// neighbours who can read the output directory, closed standard
// descriptors, odd modes; and, from a trace of the program's own system
// calls, the order of the steps that make a replacement durable.
//
// They rest on the host's system calls, so they are not in the E2e suite
// that also runs against the Windows build.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <latch>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/entries.h"
#include "e2e/host_board.h"
#include "e2e/vortella_texts.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- Only a name that does not exist is a missing file -----------------

struct OpenFailure {
  const char* name;
  bool store;  // the stored list, else the configuration
  const char* error;
  int number;
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class OpenFailures : public ::testing::TestWithParam<OpenFailure> {};

// A disk, a share or the system that fails the open of the stored list is
// reported and logged, and the list keeps every entry: it is never taken
// for a first run, which would start a new list of one.
TEST_P(OpenFailures, AreReportedAndTheListIsKept) {
  const OpenFailure& c = GetParam();
  DriveTree tree;
  SetUpStoredBoard(tree);
  const auto before = tree.Files();

  const RunResult run =
      RunShimmed(tree, {std::string("VORTELLA_SHIM_FAIL=open:") + (c.store ? "/BBS/TXT/VORTELLA.ASC:" : "/BBS/VORTELLA.CFG:") +
                        c.error});

  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.number)) << run.err;
  EXPECT_TRUE(SameBytes(c.store ? ErrorOutput(c.number) : std::string(kBanner) + ScreenErrorLine(c.number), run.out));
  EXPECT_TRUE(SameFiles(WithLog(c.store ? WithLock(before) : before, c.number), tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    HostFaults, OpenFailures,
    ::testing::Values(OpenFailure{"store_device_error", true, "EIO", 57},
                      OpenFailure{"store_stale_share", true, "ESTALE", 57},
                      OpenFailure{"store_share_timed_out", true, "ETIMEDOUT", 57},
                      OpenFailure{"store_no_handles_in_the_system", true, "ENFILE", 67},
                      OpenFailure{"store_no_handles_in_the_process", true, "EMFILE", 67},
                      OpenFailure{"store_no_memory", true, "ENOMEM", 75},
                      OpenFailure{"configuration_device_error", false, "EIO", 57},
                      OpenFailure{"configuration_no_handles", false, "ENFILE", 67}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Links, pipes, devices and sockets in the program's way ------------

struct HostileCase {
  const char* name;
  const char* path;  // relative to the tree
  Planted planted;
  std::string expected_out;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

// Refused with 75 at once: nothing is read through the link (a secret never
// reaches the world-readable bulletins), nothing is created at its target,
// no run waits on a pipe or a device, and the bulletins stay as they were;
// but for the store, which is put in place before the colour bulletin is
// looked at, and so keeps the call.
TEST_P(HostileFiles, AreRefusedAtOnceWith75) {
  const HostileCase& c = GetParam();
  DriveTree tree;
  SetUpStoredBoard(tree);
  std::string reason;
  if (!Plant(tree, c.path, c.planted, reason)) GTEST_SKIP() << "cannot make it here: " << reason;
  const auto before = tree.Files();

  const auto started = Clock::now();
  const RunResult run = tree.Run({.working_dir = "BBS", .timeout_ms = 5000});
  const auto took = Clock::now() - started;

  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameBytes(c.expected_out, run.out));
  const bool colour = std::string(c.path) == kColour;
  auto after = WithLog(colour || std::string(c.path) == kPlain ? WithLock(before) : before, 75);
  if (colour) after[kPlain] = WithBulletins(before, Mode::kSysInfo, {}, NewList()).at(kPlain);
  EXPECT_TRUE(SameFiles(after, tree.Files()));
  EXPECT_FALSE(tree.Exists("NOWHERE"));
  EXPECT_LT(took, milliseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(
    HostFaults, HostileFiles,
    ::testing::Values(
        HostileCase{"store_link_to_a_secret", kPlain, Planted::kLinkToSecret, ErrorOutput(75)},
        HostileCase{"store_dangling_link", kPlain, Planted::kDanglingLink, ErrorOutput(75)},
        HostileCase{"store_fifo", kPlain, Planted::kFifo, ErrorOutput(75)},
        HostileCase{"store_zero_device", kPlain, Planted::kDevice, ErrorOutput(75)},
        HostileCase{"store_socket", kPlain, Planted::kSocket, ErrorOutput(75)},
        HostileCase{"host_record_link_to_a_secret", "BBS/SYSINFO.BBS", Planted::kLinkToSecret, ErrorOutput(75)},
        HostileCase{"host_record_dangling_link", "BBS/SYSINFO.BBS", Planted::kDanglingLink, ErrorOutput(75)},
        HostileCase{"host_record_fifo", "BBS/SYSINFO.BBS", Planted::kFifo, ErrorOutput(75)},
        HostileCase{"host_record_zero_device", "BBS/SYSINFO.BBS", Planted::kDevice, ErrorOutput(75)},
        // The colour bulletin's old file is looked at only to be replaced,
        // and the lock file is only locked: neither is followed either.
        HostileCase{"colour_bulletin_link_to_a_secret", kColour, Planted::kLinkToSecret,
                    RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(75)},
        HostileCase{"colour_bulletin_dangling_link", kColour, Planted::kDanglingLink,
                    RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(75)},
        HostileCase{"colour_bulletin_fifo", kColour, Planted::kFifo,
                    RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(75)},
        HostileCase{"lock_file_link_to_a_secret", kLockFile, Planted::kLinkToSecret, ErrorOutput(75)},
        HostileCase{"lock_file_dangling_link", kLockFile, Planted::kDanglingLink, ErrorOutput(75)},
        HostileCase{"lock_file_fifo", kLockFile, Planted::kFifo, ErrorOutput(75)},
        // A link the configuration may be, but one that leads nowhere (a share
        // not mounted) is not a missing configuration.
        HostileCase{"configuration_dangling_link", "BBS/VORTELLA.CFG", Planted::kDanglingLink,
                    std::string(kBanner) + ScreenErrorLine(75)},
        HostileCase{"configuration_fifo", "BBS/VORTELLA.CFG", Planted::kFifo,
                    std::string(kBanner) + ScreenErrorLine(75)},
        HostileCase{"configuration_zero_device", "BBS/VORTELLA.CFG", Planted::kDevice,
                    std::string(kBanner) + ScreenErrorLine(75)},
        HostileCase{"configuration_socket", "BBS/VORTELLA.CFG", Planted::kSocket,
                    std::string(kBanner) + ScreenErrorLine(75)}),
    [](const auto& info) { return std::string(info.param.name); });

// What stands at the plain bulletin is looked at when the store is opened,
// under the node lock, and the new list is renamed over the name. A link
// put there after the store is opened (here while the run reads it) is never
// written through and never read: the new list takes its place, and the
// file it led to keeps its bytes.
TEST(HostFaults, LinkPutAtTheStoreWhileItIsReadIsReplaced) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  bool planted = false;
  std::string reason;
  std::thread planting([&] {
    for (int tries = 0; !tree.Exists("planted.paused") && tries < 2000; ++tries) ::usleep(5000);
    planted = Plant(tree, kPlain, Planted::kLinkToSecret, reason);
    tree.WriteFile("planted", "");
  });
  const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_PAUSE=read:/VORTELLA.ASC:" + tree.HostPath("planted")});
  planting.join();
  ASSERT_TRUE(planted) << reason;

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out)) << run.err;
  struct stat info {};
  ASSERT_EQ(::lstat(tree.HostPath(kPlain).c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, {}, NewList()), tree.ReadFile(kPlain)));
  EXPECT_EQ(tree.ReadFile("SECRET"), "THE SYSOP'S PRIVATE NOTES\r\n");
}

// The sysop's own configuration may be a link (nodes that share one file).
TEST(HostFaults, ConfigurationMayBeALink) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  tree.WriteFile("SHARED.CFG", tree.ReadFile("BBS/VORTELLA.CFG"));
  ASSERT_EQ(::unlink(tree.HostPath("BBS/VORTELLA.CFG").c_str()), 0);
  ASSERT_EQ(::symlink("../SHARED.CFG", tree.HostPath("BBS/VORTELLA.CFG").c_str()), 0);
  const auto before = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
}

// So may the drop file the sysop names on the command line.
TEST(HostFaults, DropFileMayBeALink) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  tree.WriteFile("NODE1/DOOR32.SYS", ConfigText({"2", "0", "38400", "BOARD", "1", "REAL NAME", kCaller, "100",
                                                "60", "1", "1"}));
  ASSERT_EQ(::symlink("../NODE1/DOOR32.SYS", tree.HostPath("BBS/DOOR32.SYS").c_str()), 0);
  const auto before = tree.Files();

  const RunResult run = tree.Run({.args = {"/DROP=DOOR32.SYS"}, .working_dir = "BBS"});

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
}

// An error log planted as a link is not written through: its target keeps
// its bytes, and the run ends in the fatal report.
TEST(HostFaults, ErrorLogThatIsALinkIsNotWrittenThrough) {
  for (const Planted planted : {Planted::kLinkToSecret, Planted::kDanglingLink}) {
    SCOPED_TRACE(planted == Planted::kLinkToSecret ? "link to a file" : "dangling link");
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kPlain, "");  // an empty store: error 62, which is logged
    std::string reason;
    ASSERT_TRUE(Plant(tree, "TOLVERR.LOG", planted, reason)) << reason;
    const auto before = tree.Files();

    const RunResult run = tree.Run({.working_dir = "BBS"});

    EXPECT_EQ(run.Status(), "exit 62") << run.err;
    EXPECT_TRUE(IsFatalReport(run.out, CallerStepOutput(), "Path/File access error"));
    EXPECT_TRUE(SameFiles(WithLock(before), tree.Files()));
    EXPECT_FALSE(tree.Exists("NOWHERE"));
  }
}

// A file of the program's own that has another name besides (a hard link,
// which where the system allows it anyone may make to anyone's file) is
// refused as a symbolic link is: nothing of a private file reaches the
// bulletins, nothing is written into it. The stored list and the host
// record are 75, logged; the error log ends in the fatal report.
TEST(HostFaults, OwnFilesWithAnotherNameAreRefused) {
  for (const std::string file : {kPlain, "BBS/SYSINFO.BBS", "TOLVERR.LOG"}) {
    SCOPED_TRACE(file);
    DriveTree tree;
    SetUpStoredBoard(tree);
    const bool log = file == "TOLVERR.LOG";
    if (log) tree.WriteFile(kPlain, "");  // an empty store: error 62, which is logged
    tree.WriteFile("PRIVATE",
                   file == kPlain ? PlainBulletin(Mode::kSysInfo, {}, {"THE SYSOP'S PRIVATE NOTES"})
                                  : HostRecord(Mode::kSysInfo, "THE SYSOP'S PRIVATE NOTES"),
                   0600);
    ::unlink(tree.HostPath(file).c_str());
    ASSERT_EQ(::link(tree.HostPath("PRIVATE").c_str(), tree.HostPath(file).c_str()), 0);
    const auto before = tree.Files();

    const RunResult run = tree.Run({.working_dir = "BBS"});

    EXPECT_EQ(run.Status(), log ? "exit 62" : "exit 75") << run.err;
    if (log) {
      EXPECT_TRUE(IsFatalReport(run.out, CallerStepOutput(), "Path/File access error"));
      EXPECT_TRUE(SameFiles(WithLock(before), tree.Files()));
    } else {
      EXPECT_TRUE(SameBytes(ErrorOutput(75), run.out));
      EXPECT_TRUE(SameFiles(WithLog(file == kPlain ? WithLock(before) : before, 75), tree.Files()));
    }
    EXPECT_EQ(ModeOf(tree, "PRIVATE"), 0600u);
  }
}

// An error log whose lines cannot be made durable is a failure of the trap
// itself: the fatal report, never an end as if the error were logged.
TEST(HostFaults, ErrorLogThatCannotBeMadeDurableEndsInTheFatalReport) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  tree.WriteFile(kPlain, "");  // an empty store: error 62, which is logged

  const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_FAIL=fsync:/TOLVERR.LOG:EIO"});

  EXPECT_EQ(run.Status(), "exit 62") << run.err;
  EXPECT_TRUE(IsFatalReport(run.out, ErrorOutput(62), "Device I/O error"));
}

// ---- The node lock ------------------------------------------------------

// A node of its own directory and host file; every node writes the
// bulletins in C:\TXT\.
void SetUpNode(const DriveTree& tree, int node) {
  const std::string directory = "NODE" + std::to_string(node);
  tree.WriteFile(directory + "/VORTELLA.CFG",
                 ConfigText({"1", "SYSOP", "C:\\" + directory + "\\", "C:\\TXT\\", "THE ARK", "123", "50"}));
  tree.WriteFile(directory + "/SYSINFO.BBS", HostRecord(Mode::kSysInfo, NodeCaller(node)));
}

// Forty nodes at once into an output directory that the board may write but
// not read (so no listing, no case-blind names, and no directory to open for
// syncing): every call is on the list.
TEST(HostFaults, FortyRunsIntoAWriteOnlyDirectoryKeepEveryCall) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  constexpr int kNodes = 40;
  DriveTree tree;
  tree.MakeDir("TXT");
  for (int node = 1; node <= kNodes; ++node) SetUpNode(tree, node);
  tree.Chmod("TXT", 0300);

  std::vector<RunResult> results(kNodes);
  std::latch start(kNodes);
  std::vector<std::thread> threads;
  for (int i = 0; i < kNodes; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = tree.Run({.working_dir = "NODE" + std::to_string(i + 1), .unprivileged = true,
                             .timeout_ms = 30000});
    });
  }
  for (std::thread& thread : threads) thread.join();
  tree.Chmod("TXT", 0700);

  for (int i = 0; i < kNodes; ++i) {
    SCOPED_TRACE("node " + std::to_string(i + 1));
    EXPECT_EQ(results[i].Status(), "exit 0") << results[i].err;
    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, NodeCaller(i + 1))), results[i].out));
  }
  const std::vector<std::string> entries = EntriesOf(tree.ReadFile("TXT/VORTELLA.ASC"));
  std::set<std::string> expected;
  for (int node = 1; node <= kNodes; ++node) expected.insert(Entry(kDefaultTime, NodeCaller(node)));
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected);
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(kNodes));
  EXPECT_FALSE(tree.Exists("TOLVERR.LOG"));
}

// A user who may read the output directory, but is not of the board's user
// or group, cannot hold the nodes off: the lock is not on the directory, and
// the lock file cannot even be opened by others.
TEST(HostFaults, AReaderOfTheOutputDirectoryCannotHoldTheNodesOff) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run other users";
  DriveTree tree;
  SetUpStoredBoard(tree);
  const RunResult first = tree.Run({.working_dir = "BBS", .unprivileged = true});
  ASSERT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), first.out));
  EXPECT_EQ(ModeOf(tree, kLockFile), 0600u);
  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "RURAD RODA"));

  const std::string directory = tree.HostPath("BBS/TXT");
  const std::string lock_file = tree.HostPath(kLockFile);
  Neighbour neighbour([&] {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 'd';
    const int lock = ::open(lock_file.c_str(), O_RDONLY);
    if (lock >= 0) {
      struct flock shared {};
      shared.l_type = F_RDLCK;
      ::fcntl(lock, F_OFD_SETLK, &shared);
      return 'l';  // holds a read lock on the lock file
    }
    return errno == EACCES ? 'r' : 'e';
  });
  EXPECT_EQ(neighbour.Result(), 'r') << "d: could not lock the directory, l: opened the lock file";

  const auto started = Clock::now();
  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true, .timeout_ms = 15000});

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, "RURAD RODA")), run.out));
  EXPECT_LT(Clock::now() - started, milliseconds(3000));
}

// A file server that let a client cache a bulletin holds a lease on it (a
// delegation) and gives it back when the system asks, which it does when the
// file is opened for writing: an open that meets one waits for that, it does
// not fail with 70, and a run opens no old bulletin for writing anyway. Here
// another user's process holds a read lease on the bulletin and lets it go
// on the system's signal.
TEST(HostFaults, LeaseOnABulletinDoesNotStopTheRun) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run other users";
  for (const char* bulletin : {kPlain, kColour}) {
    SCOPED_TRACE(bulletin);
    DriveTree tree;
    SetUpStoredBoard(tree);
    const std::string leased = tree.HostPath(bulletin);
    ASSERT_EQ(::chown(leased.c_str(), 4242, 4242), 0);
    const auto before = WithLock(tree.Files());
    Neighbour neighbour([&] {
      static int fd = -1;
      fd = ::open(leased.c_str(), O_RDONLY);
      ::signal(SIGIO, [](int) { ::fcntl(fd, F_SETLEASE, F_UNLCK); });
      return fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
    });
    if (neighbour.Result() != 'y') GTEST_SKIP() << "the file system here gives no leases";

    const RunResult run = tree.Run({.working_dir = "BBS", .timeout_ms = 15000});

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
    EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
  }
}

// The lock is on the file, so another spelling of the same output directory
// (another drive, other letter case) waits for it all the same.
TEST(HostFaults, AnotherSpellingOfTheOutputDirectoryWaitsForTheLock) {
  DriveTree tree;
  SetUpNode(tree, 1);
  tree.WriteFile("NODE1/VORTELLA.CFG",
                 ConfigText({"1", "SYSOP", "C:\\NODE1\\", "d:\\txt\\", "THE ARK", "123", "50"}));
  tree.MakeDir("OUT/TXT");
  const int held = ::open(tree.HostPath("OUT/TXT/VORTELLA.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
  ASSERT_GE(held, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
  std::thread release([held] {
    std::this_thread::sleep_for(milliseconds(1000));
    ::close(held);
  });

  const auto started = Clock::now();
  const RunResult run =
      tree.Run({.working_dir = "NODE1", .extra_env = {"VORTELLA_DRIVE_D=" + tree.HostPath("OUT")}});
  const auto took = Clock::now() - started;
  release.join();

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, NodeCaller(1))), run.out));
  EXPECT_TRUE(tree.Exists("OUT/TXT/VORTELLA.ASC"));
  EXPECT_GE(took, milliseconds(1000));
}

// The lock file is made once, empty, with the plain bulletin's bits for the
// board's user and group, the group's read only together with its write
// (and always read and write for its user), and never removed. It is made
// for its user alone and given the group's bits only once it has the
// board's group, so where the file system refuses to set bits it stays so.
TEST(HostFaults, LockFileIsMadeForTheBoardOnly) {
  struct Case {
    int plain_mode;  // -1: no plain bulletin yet (a new one would be 0644)
    unsigned lock_mode;
  };
  for (const bool chmod_refused : {false, true}) {
    for (const Case c : {Case{-1, 0600}, Case{0664, 0660}, Case{0660, 0660}, Case{0644, 0600}, Case{0640, 0600},
                         Case{0620, 0620}, Case{0600, 0600}, Case{0444, 0600}}) {
      SCOPED_TRACE("plain bulletin mode " + std::to_string(c.plain_mode) + (chmod_refused ? ", no chmod" : ""));
      DriveTree tree;
      SetUpStoredBoard(tree);
      if (c.plain_mode < 0) {
        ::unlink(tree.HostPath(kPlain).c_str());
      } else {
        tree.Chmod(kPlain, static_cast<unsigned>(c.plain_mode));
      }
      RunShimmed(tree, chmod_refused ? std::vector<std::string>{"VORTELLA_SHIM_FAIL=fchmod:/VORTELLA.LCK:EPERM"}
                                     : std::vector<std::string>{});
      EXPECT_EQ(ModeOf(tree, kLockFile), chmod_refused ? 0600u : c.lock_mode);
      EXPECT_TRUE(SameBytes("", tree.ReadFile(kLockFile)));
    }
  }
}

// ---- Containers, network file systems, odd starts ----------------------

// Without /proc (a chroot, a stripped container) the new bulletins are
// written under a named stand-in from the start, and the call is recorded.
TEST(HostFaults, RunWithoutProcRecordsItsCaller) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  const auto before = tree.Files();

  const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_HIDE=/proc"});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
}

// A file system that gives short reads or takes part of a write (network
// and user-space ones do) loses nothing: every file is read to its end, and
// every byte of both bulletins is written.
TEST(HostFaults, ShortReadsAndWritesLoseNothing) {
  std::vector<std::string> stored;
  for (int i = 1; i <= 49; ++i) stored.push_back("03-13-1996 12:00:00 CALLER " + std::to_string(i));
  const Board board{.list_length = "50"};
  for (const std::string kind : {"READS", "WRITES"}) {
    for (const char* most : {"1", "7", "100"}) {
      SCOPED_TRACE("short " + kind + " of at most " + most + " bytes");
      DriveTree tree;
      SetUpStoredBoard(tree, board, stored);
      const auto before = tree.Files();

      const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_SHORT_" + kind + "=" + most});

      EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
      EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, board, NewList(stored)), tree.Files()));
    }
  }
}

// A file system that tells a size of 0 for a file with data (some do) does
// not make the stored list look empty.
TEST(HostFaults, StoreOfNoToldSizeIsReadToItsEnd) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  const auto before = tree.Files();

  const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_NO_SIZE=/VORTELLA.ASC"});

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
}

// Started with standard input, output or error closed, the program does not
// give their numbers to its files: the error log holds its own lines only.
// (On the real clock: the clock library would take the first free number
// itself.)
TEST(HostFaults, ClosedStandardDescriptorsDoNotCatchTheScreen) {
  for (const std::vector<int>& closed : {std::vector<int>{0}, {1}, {2}, {0, 1, 2}}) {
    std::string names;
    for (int fd : closed) names += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + names);
    DriveTree tree;
    tree.MakeDir("BBS");  // no configuration: its message on the screen, its line in the log

    const RunResult run = tree.Run({.working_dir = "BBS", .frozen_time = "", .closed = closed});

    EXPECT_EQ(run.Status(), "exit 53") << run.err;
    const bool output_closed = std::find(closed.begin(), closed.end(), 1) != closed.end();
    EXPECT_TRUE(SameBytes(output_closed ? "" : std::string(kBanner) + std::string(kConfigMissingScreen), run.out));
    EXPECT_TRUE(SameFiles({{"TOLVERR.LOG", std::string(kConfigMissingLog)}}, tree.Files()));
  }
}

// A directory on the way that the board may not search is a refusal (75),
// not a missing directory.
TEST(HostFaults, UnsearchableDirectoryOnThePathIs75) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  SetUpStoredBoard(tree, Board{.output_dir = "C:\\BOARD\\TXT"});
  tree.MakeDir("BOARD/TXT");
  tree.Chmod("BOARD", 0600);
  const auto before = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true});
  tree.Chmod("BOARD", 0755);

  EXPECT_TRUE(SameBytes(ErrorOutput(75), run.out));
  EXPECT_TRUE(SameFiles(WithLog(before, 75), tree.Files()));
}

// A drive variable that is set but empty maps no drive, C: included: a path
// on it is not found, it does not become the host's root.
TEST(HostFaults, EmptyDriveVariableLeavesTheDriveUnmapped) {
  DriveTree tree;
  // The board's directories written as C: paths that would be right if C:
  // were the host's root.
  const std::string as_host_path = "C:" + tree.HostPath("BBS");
  SetUpStoredBoard(tree, Board{.bbs_dir = as_host_path, .output_dir = "D:\\BBS\\TXT"});
  const auto before = tree.Files();

  ProcessOptions process;
  process.argv = {TestedProgram()};
  process.env = tree.BaseEnvironment();
  for (std::string& setting : process.env) {
    if (setting.starts_with("VORTELLA_DRIVE_C=")) setting = "VORTELLA_DRIVE_C=";
  }
  process.env.push_back("VORTELLA_DRIVE_D=" + tree.root());
  for (std::string& setting : DriveTree::FrozenClockEnvironment(kDefaultTime)) process.env.push_back(setting);
  process.working_dir = tree.HostPath("BBS");
  ThroughEmulator(process.argv, process.env);
  const RunResult run = RunProcess(process);

  EXPECT_TRUE(SameBytes(CallerStepOutput() + "PATH Not Found\r\n" + ScreenErrorLine(76), run.out));
  EXPECT_TRUE(SameFiles(WithLog(before, 76, "PATH Not Found\r\n"), tree.Files()));
}

// ---- Replacing the bulletins -------------------------------------------

// A replaced bulletin keeps the old one's permission bits, never its
// set-user-id, set-group-id or sticky bits; a new one gets the usual bits.
TEST(HostFaults, ReplacedBulletinsKeepTheirPermissionBits) {
  struct Case {
    int old_mode;  // -1: a first run
    unsigned new_mode;
  };
  for (const Case c : {Case{-1, 0644}, Case{0640, 0640}, Case{0600, 0600}, Case{0664, 0664}, Case{04755, 0755},
                       Case{02664, 0664}, Case{01644, 0644}}) {
    SCOPED_TRACE("old mode " + std::to_string(c.old_mode));
    DriveTree tree;
    SetUpStoredBoard(tree);
    for (const char* bulletin : {kPlain, kColour}) {
      if (c.old_mode < 0) {
        ::unlink(tree.HostPath(bulletin).c_str());
      } else {
        tree.Chmod(bulletin, static_cast<unsigned>(c.old_mode));
      }
    }
    const RunResult run = tree.Run({.working_dir = "BBS"});
    ASSERT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
    EXPECT_EQ(ModeOf(tree, kPlain), c.new_mode);
    EXPECT_EQ(ModeOf(tree, kColour), c.new_mode);
  }
}

// The nodes of a board may run as users of their own who share the board's
// group. A replaced bulletin keeps its group (not the running user's own),
// and the lock file gets the plain bulletin's, so the next node, another
// user of the group, still reads the list and takes the lock.
TEST(HostFaults, BulletinsAndLockFileKeepTheBoardsGroup) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run other users";
  constexpr unsigned kBoardGroup = 4243;
  DriveTree tree;
  SetUpStoredBoard(tree);
  ::unlink(tree.HostPath(kLockFile).c_str());
  for (const char* shared : {"BBS/TXT", kPlain, kColour}) {
    ASSERT_EQ(::chown(tree.HostPath(shared).c_str(), kUnprivilegedId, kBoardGroup), 0) << shared;
  }
  tree.Chmod("BBS/TXT", 0770);
  tree.Chmod(kPlain, 0660);
  tree.Chmod(kColour, 0660);
  const std::string second = "ZENO ZAKA";

  const RunResult first = tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}});
  for (const char* file : {kPlain, kColour, kLockFile}) {
    struct stat info {};
    ASSERT_EQ(::stat(tree.HostPath(file).c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_gid, kBoardGroup) << file;
  }
  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, second));
  const RunResult next =
      tree.Run({.working_dir = "BBS", .unprivileged = true, .user = 4242, .groups = {kBoardGroup}});
  tree.Chmod("BBS/TXT", 0755);

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), first.out));
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, second)), next.out));
  std::vector<std::string> list = NewList();
  list.insert(list.begin(), Entry(kDefaultTime, second));
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, {}, list), tree.ReadFile(kPlain)));
}

// Where the group cannot be given (the running user is not a member of it),
// a new bulletin and the lock file get the user's own group instead, and so
// none of the group's bits: they were for the board's group, not this one.
TEST(HostFaults, GroupBitsAreNotGivenToAnotherGroup) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  constexpr unsigned kBoardGroup = 4243;
  DriveTree tree;
  SetUpStoredBoard(tree);
  for (const char* bulletin : {kPlain, kColour}) {
    ASSERT_EQ(::chown(tree.HostPath(bulletin).c_str(), kUnprivilegedId, kBoardGroup), 0) << bulletin;
    tree.Chmod(bulletin, 0664);
  }

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true});

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  for (const auto& [file, mode] : {std::pair{kPlain, 0604u}, std::pair{kColour, 0604u}, std::pair{kLockFile, 0600u}}) {
    struct stat info {};
    ASSERT_EQ(::stat(tree.HostPath(file).c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_gid, kUnprivilegedId) << file;
    EXPECT_EQ(info.st_mode & 07777, mode) << file;
  }
}

// A new lock file (the first, or a fresh one put in place of one that lets
// in too many) and a new error log are made for their user alone and given
// the board's group before the group's bits: at no moment may the maker's
// own group, which is not the board's, open them. Seen at the change of
// group, where the run is held.
TEST(HostFaults, NewFilesOfTheProgramsOwnAreOpenToNoGroupBeforeTheyHaveTheirs) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  constexpr unsigned kBoardGroup = 4243;
  struct Case {
    const char* name;
    std::string made;  // the new file, under the name it is made with
    const char* kept;  // where it stays
    bool old_lock_file = false;
    bool failing_run = false;
  };
  for (const Case& c : {Case{"a first lock file", kLockFile, kLockFile},
                        Case{"a fresh lock file in place of one anyone may read", StandInOf(kLockFile), kLockFile, true},
                        Case{"a new error log", "TOLVERR.LOG", "TOLVERR.LOG", false, true}}) {
    SCOPED_TRACE(c.name);
    DriveTree tree;
    SetUpStoredBoard(tree);
    ASSERT_EQ(::chown(tree.root().c_str(), kUnprivilegedId, kBoardGroup), 0);
    for (const char* shared : {kOutputDir, kPlain, kColour}) {
      ASSERT_EQ(::chown(tree.HostPath(shared).c_str(), kUnprivilegedId, kBoardGroup), 0) << shared;
    }
    ASSERT_EQ(::chmod(tree.root().c_str(), 0775), 0);
    tree.Chmod(kOutputDir, 0775);
    tree.Chmod(kPlain, 0664);
    tree.Chmod(kColour, 0664);
    ::unlink(tree.HostPath(kLockFile).c_str());
    if (c.old_lock_file) tree.WriteFile(kLockFile, "", 0666);
    if (c.failing_run) tree.WriteFile(kPlain, "");
    unsigned bits_at_the_change = 07777;
    std::thread watching([&] {
      for (int tries = 0; !tree.Exists("handed.paused") && tries < 2000; ++tries) ::usleep(5000);
      bits_at_the_change = ModeOf(tree, c.made);
      tree.WriteFile("handed", "");
    });
    const RunResult run = tree.Run({.working_dir = "BBS",
                                    .unprivileged = true,
                                    .groups = {kBoardGroup},
                                    .extra_env = {"VORTELLA_SHIM_PAUSE=fchown:/" + c.made.substr(c.made.rfind('/') + 1) + ":" +
                                                  tree.HostPath("handed")},
                                    .preload = {VORTELLA_SHIM}});
    watching.join();

    EXPECT_TRUE(SameBytes(c.failing_run ? ErrorOutput(62) : RecordedOutput(Entry(kDefaultTime, kCaller)), run.out))
        << run.err;
    EXPECT_EQ(bits_at_the_change, 0600u);
    struct stat info {};
    ASSERT_EQ(::stat(tree.HostPath(c.kept).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(info.st_gid, kBoardGroup);
  }
}

struct DurabilityFailure {
  const char* name;
  const char* rule;  // VORTELLA_SHIM_FAIL
  int number;
  bool plain_replaced;   // the store was in place when it failed
  bool colour_replaced;  // and the colour bulletin
  bool without_proc = false;  // the new files are named stand-ins from the start
};

void PrintTo(const DurabilityFailure& c, std::ostream* os) { *os << c.name; }

class DurabilityFailures : public ::testing::TestWithParam<DurabilityFailure> {};

// A step that makes the bulletins durable and fails is reported and logged,
// never passed over; before the rename it leaves both bulletins as they were.
// The store is replaced first, so a colour bulletin that cannot be replaced
// loses no call. No stand-in is left behind: one that was given its name is
// removed when its replacement fails or is given up.
TEST_P(DurabilityFailures, AreReported) {
  const DurabilityFailure& c = GetParam();
  DriveTree tree;
  SetUpStoredBoard(tree);
  // Bits the run's umask takes away, so that the new files must be given
  // them whoever runs it (root gives them the bulletins' group as well).
  if (std::string_view(c.rule).starts_with("fchmod:")) {
    tree.Chmod(kPlain, 0664);
    tree.Chmod(kColour, 0664);
  }
  const auto before = WithLock(tree.Files());

  std::vector<std::string> settings = {std::string("VORTELLA_SHIM_FAIL=") + c.rule};
  if (c.without_proc) settings.push_back("VORTELLA_SHIM_HIDE=/proc");
  const RunResult run = RunShimmed(tree, settings);

  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.number)) << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(c.number), run.out));
  auto after = WithBulletins(before, Mode::kSysInfo, {}, NewList());
  if (!c.plain_replaced) after[kPlain] = before.at(kPlain);
  if (!c.colour_replaced) after[kColour] = before.at(kColour);
  EXPECT_TRUE(SameFiles(WithLog(after, c.number), tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    HostFaults, DurabilityFailures,
    ::testing::Values(
        DurabilityFailure{"new_file_not_synced", "fsync:#unnamed-*:EIO", 57, false, false},
        DurabilityFailure{"new_file_not_synced_disk_full", "fsync:#unnamed-*:ENOSPC", 61, false, false},
        DurabilityFailure{"mode_not_kept", "fchmod:#unnamed-*:EIO", 57, false, false},
        DurabilityFailure{"stand_in_not_linked", "link:.vortella-new:EIO", 57, false, false},
        DurabilityFailure{"colour_not_renamed", "rename:/VORTELLA.ANS:EIO", 57, true, false},
        DurabilityFailure{"directory_not_synced", "fsync:/BBS/TXT:EIO", 57, true, true},
        // A full disk or quota, of blocks or of files, wherever it shows.
        DurabilityFailure{"no_room_for_the_new_file", "tmpfile:/BBS/TXT:ENOSPC", 61, false, false},
        DurabilityFailure{"no_room_for_the_stand_in_name", "link:.vortella-new:ENOSPC", 61, false, false},
        DurabilityFailure{"quota_full_at_the_stand_in_name", "link:.vortella-new:EDQUOT", 61, false, false},
        DurabilityFailure{"no_room_at_the_colour_rename", "rename:/VORTELLA.ANS:EDQUOT", 61, true, false},
        DurabilityFailure{"no_room_for_a_named_stand_in", "open:/.VORTELLA.ASC.vortella-new:ENOSPC", 61, false, false,
                          true},
        // Without /proc the stand-ins have their names from the start.
        DurabilityFailure{"named_mode_not_kept", "fchmod:/.VORTELLA.ASC.vortella-new:EIO", 57, false, false, true},
        DurabilityFailure{"named_not_synced", "fsync:/.VORTELLA.ASC.vortella-new:EIO", 57, false, false, true},
        DurabilityFailure{"named_colour_not_made", "open:/.VORTELLA.ANS.vortella-new:EIO", 57, true, false, true},
        DurabilityFailure{"named_colour_not_renamed", "rename:/VORTELLA.ANS:EIO", 57, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that watches the bulletins for a change (the board's web page,
// through a path unit or inotify) sees each of them change once, when the
// new one takes its place: the old ones are never opened for writing.
TEST(HostFaults, WatchersOfTheBulletinsSeeOnlyTheNewOnesArrive) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(watch, tree.HostPath("BBS/TXT").c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO), 0);

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  std::vector<std::string> changes;
  alignas(inotify_event) char events[64 * 1024];
  const ssize_t got = ::read(watch, events, sizeof events);
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    const std::string name = event->len > 0 ? event->name : "";
    if (name == "VORTELLA.ASC" || name == "VORTELLA.ANS") {
      changes.push_back(((event->mask & IN_MOVED_TO) != 0 ? "moved in " : "written ") + name);
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  ::close(watch);
  EXPECT_EQ(changes, (std::vector<std::string>{"moved in VORTELLA.ASC", "moved in VORTELLA.ANS"}));
}

enum class TraceVariant { kWithProc, kWithoutProc, kWriteOnlyDirectory };

void PrintTo(TraceVariant variant, std::ostream* os) {
  *os << (variant == TraceVariant::kWithProc      ? "with_proc"
          : variant == TraceVariant::kWithoutProc ? "without_proc"
                                                  : "write_only_directory");
}

class ReplacementSteps : public ::testing::TestWithParam<TraceVariant> {};

// Each bulletin's new content is written, given its stand-in's one name
// (linked to it, or made under it), made durable while it has that name
// (some file systems keep nothing of a file that has none), renamed over
// the old one, and its directory made durable, in that order: with /proc,
// without it (a named stand-in), and in a directory that may be written
// but not read (whose file system is synced instead). A run makes three
// things durable: the two new files and their directory.
TEST_P(ReplacementSteps, HappenInOrder) {
  const TraceVariant variant = GetParam();
  const bool write_only = variant == TraceVariant::kWriteOnlyDirectory;
  if (write_only && !CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  SetUpStoredBoard(tree);
  const std::string trace = tree.HostPath("trace");
  std::vector<std::string> settings = {"VORTELLA_SHIM_TRACE=" + trace};
  if (variant == TraceVariant::kWithoutProc) settings.push_back("VORTELLA_SHIM_HIDE=/proc");
  if (write_only) tree.Chmod("BBS/TXT", 0300);

  const RunResult run = RunShimmed(tree, settings, write_only);
  tree.Chmod("BBS/TXT", 0755);
  ASSERT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));

  const auto calls = ReadTrace(trace);
  const int end = static_cast<int>(calls.size());
  const std::string directory = tree.HostPath("BBS/TXT");
  for (const char* bulletin : {kPlain, kColour}) {
    SCOPED_TRACE(bulletin);
    const std::string target = tree.HostPath(bulletin);
    const std::string stand_in = tree.HostPath(StandInOf(bulletin));
    const int renamed = FindCall(calls, {"rename", stand_in, target}, 0, end);
    ASSERT_GE(renamed, 0) << "never renamed from " << stand_in;
    // The new file: linked under the stand-in's name, or made under it.
    std::string written = stand_in;
    for (const auto& call : calls) {
      if (call.size() == 3 && call[0] == "link" && call[2] == stand_in) written = call[1];
    }
    EXPECT_EQ(variant == TraceVariant::kWithoutProc, written == stand_in) << "made as " << written;
    // Its steps from its last write on, up to its rename: the plain
    // bulletin is put in place before the colour one is opened, so an
    // unnamed file's descriptor, and with it its name here, may come again.
    std::vector<std::string> steps;
    for (int i = 0; i <= renamed; ++i) {
      const auto& call = calls[static_cast<std::size_t>(i)];
      const bool on_it = call.size() >= 2 && (call[1] == written || call[1] == stand_in);
      if (!on_it || (call[0] != "write" && call[0] != "link" && call[0] != "fsync" && call[0] != "rename")) continue;
      if (call[0] == "write") steps.clear();
      steps.push_back(call[0]);
    }
    const std::vector<std::string> expected = written == stand_in
                                                  ? std::vector<std::string>{"write", "fsync", "rename"}
                                                  : std::vector<std::string>{"write", "link", "fsync", "rename"};
    EXPECT_EQ(steps, expected);
    bool directory_synced = FindCall(calls, {"fsync", directory}, renamed, end) >= 0;
    for (int i = renamed; write_only && i < end; ++i) directory_synced |= calls[static_cast<std::size_t>(i)][0] == "syncfs";
    EXPECT_TRUE(directory_synced) << "directory not made durable after the rename";
  }
  const auto syncs = std::count_if(calls.begin(), calls.end(),
                                   [](const auto& call) { return call[0] == "fsync" || call[0] == "syncfs"; });
  EXPECT_EQ(syncs, 3);
}

INSTANTIATE_TEST_SUITE_P(HostFaults, ReplacementSteps,
                         ::testing::Values(TraceVariant::kWithProc, TraceVariant::kWithoutProc,
                                           TraceVariant::kWriteOnlyDirectory),
                         [](const auto& info) {
                           std::ostringstream name;
                           PrintTo(info.param, &name);
                           return name.str();
                         });

// A run whose colour bulletin cannot be replaced and whose error log cannot
// be written ends in the fatal report; the store it did put in place is
// still made durable (its directory synced) before the run lets the lock go.
TEST(HostFaults, StoreReplacedBeforeAFatalReportIsMadeDurable) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  std::string reason;
  ASSERT_TRUE(Plant(tree, "TOLVERR.LOG", Planted::kDanglingLink, reason)) << reason;
  const std::string trace = tree.HostPath("trace");

  const RunResult run =
      RunShimmed(tree, {"VORTELLA_SHIM_TRACE=" + trace, "VORTELLA_SHIM_FAIL=rename:/VORTELLA.ANS:EIO"});

  EXPECT_TRUE(IsFatalReport(run.out, RecordedOutput(Entry(kDefaultTime, kCaller)), "Path/File access error"));
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, {}, NewList()), tree.ReadFile(kPlain)));
  const auto calls = ReadTrace(trace);
  const int end = static_cast<int>(calls.size());
  int renamed = -1;
  for (int i = 0; i < end; ++i) {
    const auto& call = calls[static_cast<std::size_t>(i)];
    if (call.size() == 3 && call[0] == "rename" && call[2] == tree.HostPath(kPlain)) renamed = i;
  }
  ASSERT_GE(renamed, 0) << "the store was never renamed into place";
  EXPECT_GE(FindCall(calls, {"fsync", tree.HostPath("BBS/TXT")}, renamed, end), 0)
      << "directory not made durable after the rename";
}

}  // namespace
}  // namespace vortella::e2e
