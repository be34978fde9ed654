// End-to-end: a standard output that blocks (a terminal paused with Ctrl-S,
// a pipe to a logger that has stopped reading) on the POSIX host. What is
// written under the node lock waits for it no longer than the run's waits
// end: the console is then one that cannot be written, the call is kept,
// and the other nodes get the lock before they give up.
//
// A pipe that blocks is a thing of the POSIX host, so they are not in the
// E2e suite that also runs against the Windows build.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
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

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPipePages = 16;

// A named pipe kept open here for reading and never read, filled so that
// exactly `room` more bytes fit: the program's writes block after that.
class StuckPipe {
 public:
  StuckPipe(const std::string& path, std::size_t room) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
    const std::string page(kPage, 'x');
    for (std::size_t i = 0; i + 1 < kPipePages; ++i) EXPECT_EQ(::write(fd_, page.data(), kPage), ssize_t(kPage));
    EXPECT_EQ(::write(fd_, page.data(), kPage - room), ssize_t(kPage - room));
  }
  ~StuckPipe() { ::close(fd_); }
  StuckPipe(const StuckPipe&) = delete;
  StuckPipe& operator=(const StuckPipe&) = delete;

 private:
  int fd_ = -1;
};

TEST(HostFaults, ConsoleThatBlocksUnderTheLockHoldsNoNodeOff) {
  DriveTree tree;
  SetUpStoredBoard(tree);
  // Room for what is shown before the lock is taken, no more.
  StuckPipe pipe(tree.HostPath("CONSOLE"), CallerStepOutput().size());
  auto expected = WithBulletins(tree.Files(), Mode::kSysInfo, {}, NewList());
  expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 57);

  const auto started = Clock::now();
  const RunResult run =
      tree.Run({.working_dir = "BBS", .stdout_path = tree.HostPath("CONSOLE"), .timeout_ms = 15000});
  const auto took = Clock::now() - started;

  EXPECT_EQ(run.Status(), "exit 57") << run.err;
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
  EXPECT_LT(took, milliseconds(9900)) << "a node that began to wait as the lock was taken gives up at 10 s";
}

}  // namespace
}  // namespace vortella::e2e
