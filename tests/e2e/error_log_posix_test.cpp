// End-to-end: the error log on the POSIX host against its neighbours and
// its file system: a reader who holds a lock on it, a log the system lets
// only be appended to, a file-size limit, and the bits a new log is made
// with.
//
// They rest on POSIX owners, modes, locks and limits, so they are not in the
// E2e suite that also runs against the Windows build.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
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

constexpr char kLog[] = "TOLVERR.LOG";
constexpr char kOldLog[] = "03-01-1996 10:00:00 ERROR # 61  in  VORTELLA.EXE\r\n";

// A neighbour's read lock on the log: 'l' while it holds one, 'r' when it
// may not open the log for reading.
char HoldSharedLock(const std::string& log) {
  const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? 'r' : 'e';
  return ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 'l' : 'n';
}

// A reader of the log who holds a lock on it (anyone may read a log made
// readable to all) keeps no error out of it, and a run under the node lock
// is not held past the end of its waits: a node that began to wait for the
// lock as it took it still gets it.
TEST(HostFaults, ReaderOfTheLogKeepsNoErrorOutOfIt) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run other users";
  DriveTree tree;
  SetUpStoredBoard(tree);
  tree.WriteFile(kLog, kOldLog, 0644);
  tree.WriteFile(kPlain, "");  // a store that has become empty: 62 under the lock
  const std::string log = tree.HostPath(kLog);
  Neighbour reader([&] { return HoldSharedLock(log); });
  ASSERT_EQ(reader.Result(), 'l');
  const auto before = tree.Files();

  const auto started = Clock::now();
  const RunResult run = tree.Run({.working_dir = "BBS", .timeout_ms = 20000});
  const auto took = Clock::now() - started;

  EXPECT_TRUE(SameBytes(ErrorOutput(62), run.out)) << run.err;
  EXPECT_TRUE(SameFiles(WithLog(WithLock(before), 62, kOldLog), tree.Files()));
  EXPECT_LT(took, milliseconds(9900));
}

// A new log is made for those who may write it: its user, and the group
// of its directory where that group may add files there (read only with
// write); nobody else may open it and hold its turn. The umask of the run
// (022) does not give it to readers.
TEST(HostFaults, NewLogIsForThoseWhoMayWriteIt) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to give the root the board's group";
  constexpr gid_t kBoardGroup = 4243;
  struct Case {
    const char* name;
    unsigned root_mode;
    unsigned log_mode;
    gid_t log_group;
  };
  for (const Case& c : {Case{"a root of the user's own", 0755, 0600, kUnprivilegedId},
                        Case{"a root the board's group may write", 0775, 0660, kBoardGroup}}) {
    SCOPED_TRACE(c.name);
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kPlain, "");
    ASSERT_EQ(::chown(tree.root().c_str(), kUnprivilegedId, kBoardGroup), 0);
    ASSERT_EQ(::chmod(tree.root().c_str(), c.root_mode), 0);

    const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true, .groups = {kBoardGroup}});

    EXPECT_TRUE(SameBytes(ErrorOutput(62), run.out)) << run.err;
    EXPECT_TRUE(SameBytes(ErrorLogEntry("03-14-1996", "22:17:05", 62), tree.ReadFile(kLog)));
    struct stat info {};
    ASSERT_EQ(::stat(tree.HostPath(kLog).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.log_mode);
    EXPECT_EQ(info.st_gid, c.log_group);
  }
}

// Sets or clears the file's append-only attribute; false where the file
// system or the system does not allow it.
bool SetAppendOnly(const std::string& path, bool on) {
  const std::string command = std::string("chattr ") + (on ? "+a" : "-a") + " '" + path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// A log the system lets only be appended to (chattr +a) is written: after
// its last byte, even where its tail holds an end-of-file mark (which may
// not be written over).
TEST(HostFaults, AppendOnlyLogIsWritten) {
  for (const std::string& old : {std::string(kOldLog), std::string(kOldLog) + "\x1a"}) {
    SCOPED_TRACE(Escaped(old));
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kLog, old);
    tree.WriteFile(kPlain, "");
    if (!SetAppendOnly(tree.HostPath(kLog), true)) GTEST_SKIP() << "no append-only files here (chattr +a)";
    const auto before = tree.Files();

    const RunResult run = tree.Run({.working_dir = "BBS"});
    SetAppendOnly(tree.HostPath(kLog), false);

    EXPECT_TRUE(SameBytes(ErrorOutput(62), run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithLog(WithLock(before), 62, old), tree.Files()));
  }
}

// The run of the board under a file-size limit of 4096 bytes, with standard
// output appended to the event log.
RunResult RunWithSizeLimit(const DriveTree& tree) {
  return tree.Run({.program = "/bin/sh",
                   .args = {"-c", "exec prlimit --fsize=4096 \"$0\" >>EVENT.LOG", TestedProgram()},
                   .working_dir = "BBS"});
}

// A file at the system's size limit for the run is an error of the write,
// never the end of the run: an event log that takes standard output is a
// console that cannot be written (the call is kept), an error log is a full
// disk (61).
TEST(HostFaults, FileAtTheSizeLimitIsAnErrorOfTheWrite) {
  const std::string full(4096, 'x');
  {
    SCOPED_TRACE("the event log");
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile("BBS/EVENT.LOG", full);
    auto expected = WithBulletins(tree.Files(), Mode::kSysInfo, Board{}, NewList());
    expected[kLog] = ErrorLogEntry("03-14-1996", "22:17:05", 57);

    const RunResult run = RunWithSizeLimit(tree);

    EXPECT_EQ(run.Status(), "exit 57") << run.err;
    EXPECT_TRUE(SameFiles(expected, tree.Files()));
  }
  {
    SCOPED_TRACE("the error log");
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.WriteFile(kPlain, "");
    tree.WriteFile(kLog, full);
    tree.WriteFile("BBS/EVENT.LOG", "");
    auto expected = WithLock(tree.Files());
    expected["BBS/EVENT.LOG"] = "";

    const RunResult run = RunWithSizeLimit(tree);

    EXPECT_EQ(run.Status(), "exit 62") << run.err;
    auto files = tree.Files();
    EXPECT_TRUE(IsFatalReport(files["BBS/EVENT.LOG"], ErrorOutput(62), "Disk full"));
    files["BBS/EVENT.LOG"] = "";
    EXPECT_TRUE(SameFiles(expected, files));
  }
}

}  // namespace
}  // namespace vortella::e2e
