// End-to-end: the node lock on the POSIX host. It is held until both
// bulletins are in place, and a lock call that fails is an error, never a
// lock.
//
// They rest on POSIX record locks and the system-call shim, so they are not
// in the E2e suite that also runs against the Windows build.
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
