// Two runs appending to the error log at once. The append position is found
// when the log is opened (the first Ctrl-Z of its last 128 bytes, or its
// end), and the lines reach the file when the channel closes; a run that
// opens the log between another run's open and its close must not write its
// lines over the other's.
//
// Deterministic: the first run stops itself (vortella_faulty, "N:stop") just
// before its write to the log, holding the log; the second run starts and
// waits for it; the first one goes on and finishes, then the second appends.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "reliability/faulty_run.h"

namespace vortella::e2e {
namespace {

TEST(Reliability, RunsLoggingAtOnceKeepEachOthersLines) {
  DriveTree tree;
  tree.MakeDir("BBS");  // no VORTELLA.CFG: each run logs the missing configuration
  const FaultyRun dry = RunFaulty(tree, "");
  ASSERT_EQ(dry.result.Status(), "exit 53") << dry.result.err;
  const auto write = std::find(dry.trace.begin(), dry.trace.end(), "write");
  ASSERT_NE(write, dry.trace.end()) << dry.result.err;
  const int write_index = static_cast<int>(write - dry.trace.begin()) + 1;
  ASSERT_EQ(::unlink(tree.HostPath("TOLVERR.LOG").c_str()), 0);

  // The first run, held just before it writes its line.
  std::vector<std::string> env = tree.BaseEnvironment();
  env.push_back(std::string("VORTELLA_FAULT_TIME=") + kDefaultTime);
  env.push_back("VORTELLA_FAULT=" + std::to_string(write_index) + ":stop");
  const pid_t first = StartQuietly(VORTELLA_FAULTY_EXE, tree.HostPath("BBS"), env);
  int status = 0;
  while (::waitpid(first, &status, WUNTRACED) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;

  RunResult second;
  std::thread second_run([&] { second = tree.Run({.working_dir = "BBS"}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the second run is waiting by now
  ::kill(first, SIGCONT);
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  second_run.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 53) << "status " << status;
  EXPECT_EQ(second.Status(), "exit 53") << second.err;

  EXPECT_TRUE(SameBytes(std::string(kConfigMissingLog) + std::string(kConfigMissingLog), tree.ReadFile("TOLVERR.LOG")));
}

}  // namespace
}  // namespace vortella::e2e
