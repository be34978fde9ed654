// End-to-end: runs of several nodes of one board at the same time. Each run
// holds the output directory locked from the moment it reads the stored list
// until it ends, so no caller is lost; a run that cannot get the lock within
// 10 seconds fails with error 70.
//
// The lock is held from outside with an open-file-description lock on
// VORTELLA.LCK, as the POSIX host takes it, so these tests are not in the E2e
// suite that also runs against the Windows build (which holds the file open
// shut to other writers).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/entries.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kListLength = 50;
// The bulletins' board: one sysop and a list of kListLength entries.
const Board kBoard = SmallBoard(kListLength);

std::string RecordedOutput(std::string_view caller) {
  return std::string(kBanner) + " \r\n \r\n" + Entry(kDefaultTime, caller) + "\r\n";
}

// A node: its own directory with its configuration and host file; every node
// writes the bulletins in C:\TXT\.
void SetUpNode(const DriveTree& tree, int node, std::string_view caller) {
  const std::string directory = "NODE" + std::to_string(node);
  tree.WriteFile(directory + "/VORTELLA.CFG", SmallBoard(kListLength, "C:\\" + directory + "\\", "C:\\TXT\\").Config());
  tree.WriteFile(directory + "/SYSINFO.BBS", HostRecord(Mode::kSysInfo, caller));
}

// The node lock, held from outside as another run would hold it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& lock_file) : fd_(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLKW, &whole), 0);
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(ConcurrentRuns, TwentyNodesAtOnceAllGetOnTheList) {
  constexpr int kNodes = 20;
  DriveTree tree;
  tree.MakeDir("TXT");
  for (int node = 1; node <= kNodes; ++node) SetUpNode(tree, node, NodeCaller(node));

  // One run alone, for the time a run takes here.
  DriveTree alone;
  alone.MakeDir("TXT");
  SetUpNode(alone, 1, "ALONE");
  const auto alone_started = Clock::now();
  ASSERT_EQ(alone.Run({.working_dir = "NODE1"}).Status(), "exit 0");
  const auto alone_took = Clock::now() - alone_started;

  std::vector<RunResult> results(kNodes);
  std::vector<Clock::duration> took(kNodes);
  std::latch start(kNodes);
  std::vector<std::thread> threads;
  for (int i = 0; i < kNodes; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      const auto started = Clock::now();
      results[i] = tree.Run({.working_dir = "NODE" + std::to_string(i + 1)});
      took[i] = Clock::now() - started;
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < kNodes; ++i) {
    SCOPED_TRACE("node " + std::to_string(i + 1));
    EXPECT_EQ(results[i].Status(), "exit 0") << results[i].err;
    EXPECT_TRUE(SameBytes(RecordedOutput(NodeCaller(i + 1)), results[i].out));
  }

  // All twenty on the list, in the order the runs got the lock, and both
  // bulletins whole.
  const std::string plain = tree.ReadFile("TXT/VORTELLA.ASC");
  const std::vector<std::string> entries = EntriesOf(plain);
  std::set<std::string> expected_entries;
  for (int node = 1; node <= kNodes; ++node) expected_entries.insert(Entry(kDefaultTime, NodeCaller(node)));
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected_entries);
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(kNodes));
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, kBoard, entries), plain));
  EXPECT_TRUE(SameBytes(ColourBulletin(Mode::kSysInfo, kBoard, entries), tree.ReadFile("TXT/VORTELLA.ANS")));
  EXPECT_FALSE(tree.Exists("TOLVERR.LOG"));

  // Nobody waited for more than the runs ahead of it: the slowest run took
  // about as long as all of them one after the other, far from the 10 s a
  // stuck lock would cost (the bound is generous for a loaded machine).
  const auto slowest = *std::max_element(took.begin(), took.end());
  EXPECT_LT(slowest, alone_took * kNodes * 3 + milliseconds(1500))
      << "slowest run " << std::chrono::duration_cast<milliseconds>(slowest).count() << " ms, one run alone "
      << std::chrono::duration_cast<milliseconds>(alone_took).count() << " ms";
}

// A run waits while another holds the list, and goes on as soon as it is let go.
TEST(ConcurrentRuns, RunWaitsForTheLockAndGoesOnWhenItIsReleased) {
  DriveTree tree;
  tree.MakeDir("TXT");
  SetUpNode(tree, 1, "DARO DIRA");
  HeldLock lock(tree.HostPath("TXT/VORTELLA.LCK"));
  std::thread release([&lock] {
    std::this_thread::sleep_for(milliseconds(1000));
    lock.Release();
  });
  const auto started = Clock::now();
  const RunResult run = tree.Run({.working_dir = "NODE1"});
  const auto took = Clock::now() - started;
  release.join();

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput("DARO DIRA"), run.out));
  const std::vector<std::string> entries = {Entry(kDefaultTime, "DARO DIRA")};
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, kBoard, entries), tree.ReadFile("TXT/VORTELLA.ASC")));
  EXPECT_GE(took, milliseconds(1000));
  // Soon after the release, far from the 10 s the wait may last: a loaded
  // machine may take seconds to start a run, never nine.
  EXPECT_LT(took, milliseconds(5000));
}

// Ten seconds without the lock: error 70, and the list as it was.
TEST(ConcurrentRuns, LockHeldForTenSecondsIsError70) {
  DriveTree tree;
  const std::vector<std::string> stored = {Entry(kDefaultTime, "RURAD RODA")};
  tree.WriteFile("TXT/VORTELLA.ASC", PlainBulletin(Mode::kSysInfo, kBoard, stored));
  tree.WriteFile("TXT/VORTELLA.ANS", ColourBulletin(Mode::kSysInfo, kBoard, stored));
  SetUpNode(tree, 1, "DARO DIRA");
  HeldLock lock(tree.HostPath("TXT/VORTELLA.LCK"));
  auto expected_files = tree.Files();

  const auto started = Clock::now();
  const RunResult run = tree.Run({.working_dir = "NODE1", .timeout_ms = 20000});
  const auto took = Clock::now() - started;

  EXPECT_EQ(run.Status(), "exit 70") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + " \r\n \r\n" + ScreenErrorLine(70), run.out));
  expected_files["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 70);
  EXPECT_TRUE(SameFiles(expected_files, tree.Files()));
  EXPECT_GE(took, milliseconds(10000));
  EXPECT_LT(took, milliseconds(11000));
}

}  // namespace
}  // namespace vortella::e2e
