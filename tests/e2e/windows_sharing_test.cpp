// End-to-end, the Windows build under wine: files held open by another
// program, as a board holds the bulletin it shows and another node holds the
// lock. The holder is file_holder.exe (platform/file_holder_win32.cpp),
// started in the same wine prefix, so that the wine server keeps the two
// programs' sharing apart as Windows does; it names the files through wine's
// drive Z:, the host's root. Natively these tests are skipped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "e2e/windows_board.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

// file_holder.exe holding a file of the tree for a while, in the background
// (platform/file_holder_win32.cpp): how is "read" or "write".
class Holder {
 public:
  Holder(const std::string& host_path, const std::string& sharing, int milliseconds, const std::string& how = "read") {
    std::string windows_path = "Z:" + host_path;
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    int output[2];
    if (::pipe(output) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(output[1], 1);
      ::close(output[0]);
      const std::string prefix = "WINEPREFIX=" + Setting("WINEPREFIX");
      const std::string home = "HOME=" + Setting("WINEPREFIX");
      const std::string wrapper = Setting("VORTELLA_TEST_WRAPPER");
      const std::string holder = Setting("VORTELLA_TEST_FILE_HOLDER");
      const std::string time = std::to_string(milliseconds);
      char* argv[] = {const_cast<char*>(wrapper.c_str()), const_cast<char*>(holder.c_str()),
                      const_cast<char*>(windows_path.c_str()), const_cast<char*>(sharing.c_str()),
                      const_cast<char*>(time.c_str()), const_cast<char*>(how.c_str()), nullptr};
      char* env[] = {const_cast<char*>(prefix.c_str()), const_cast<char*>(home.c_str()),
                     const_cast<char*>("WINEDEBUG=-all"), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      ::execvpe(argv[0], argv, env);
      ::_exit(127);
    }
    ::close(output[1]);
    output_ = output[0];
    said_ = ReadLine(-1);
  }
  // Its work done, the holder is ended: a test need not wait for it.
  ~Holder() {
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Holds() const { return said_ == "held"; }
  const std::string& Said() const { return said_; }
  // Whether the holder has let the file go by now (it says so just before).
  bool Released() {
    released_ = released_ || ReadLine(0) == "released";
    return released_;
  }

 private:
  // The next line the holder writes, waiting at most timeout_ms for it (-1:
  // as long as it takes); "" when none has come.
  std::string ReadLine(int timeout_ms) {
    std::string line;
    pollfd ready = {output_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) != 1) return line;
    char byte = 0;
    while (::read(output_, &byte, 1) == 1 && byte != '\n') {
      if (byte != '\r') line += byte;  // the line ends in CR LF
    }
    return line;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string said_;
  bool released_ = false;
};

class E2eWindowsSharing : public WindowsBoardTest {
 protected:
  void SetUp() override { SetUpBoard("VORTELLA_TEST_FILE_HOLDER"); }

  // A run while the holder holds the file: it starts holding just before
  // the run starts.
  RunResult RunWhileHeld(std::optional<Holder>& holder, const std::string& path, const std::string& sharing,
                         int milliseconds, const std::string& how = "read") const {
    return tree_.Run({.working_dir = kBoardDir,
                      .timeout_ms = 30000,
                      .on_start = [&] { holder.emplace(tree_.HostPath(path), sharing, milliseconds, how); }});
  }
};

struct HeldFile {
  const char* name;
  const char* path;     // relative to the tree
  const char* sharing;  // as file_holder.exe takes it
  const char* how;      // "read" or "write"
  bool waits;           // the run must wait until the holder lets go
};

void PrintTo(const HeldFile& c, std::ostream* os) { *os << c.name; }

class E2eWindowsHeldFile : public E2eWindowsSharing, public ::testing::WithParamInterface<HeldFile> {};

// A board showing the plain bulletin, sharing reading only, reading and
// writing, or deleting as well, costs no call: the run waits until the board
// lets the bulletin go (the last not even that, where the system renames
// with POSIX semantics); so does another program that holds the stored list
// without sharing, or the caller file. (The colour bulletin is tried only
// briefly: E2eWindowsBulletinHeldTooLong.) Another node holding the lock file, or any
// program that holds it open for writing, sharing reading and writing, is
// waited for: the run, started while the file was held, ends after it was
// let go, with its call.
TEST_P(E2eWindowsHeldFile, IsWaitedForAndTheCallRecorded) {
  const HeldFile& c = GetParam();
  std::optional<Holder> holder;

  const RunResult run = RunWhileHeld(holder, c.path, c.sharing, 4000, c.how);

  ASSERT_TRUE(holder && holder->Holds()) << (holder ? holder->Said() : "not started");
  if (c.waits) {
    EXPECT_TRUE(holder->Released()) << "the run did not wait for the file";
  }
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, E2eWindowsHeldFile,
    ::testing::Values(HeldFile{"plain_bulletin_shown_sharing_reading", kPlainPath, "r", "read", true},
                      HeldFile{"plain_bulletin_shown_sharing_writing", kPlainPath, "rw", "read", true},
                      HeldFile{"plain_bulletin_shown_sharing_deleting", kPlainPath, "rwd", "read", false},
                      HeldFile{"stored_list_held_sharing_nothing", kPlainPath, "-", "read", true},
                      HeldFile{"caller_file_held_sharing_nothing", "BBS/SYSINFO.BBS", "-", "read", true},
                      HeldFile{"lock_file_held_by_a_node", kLockFile, "r", "read", true},
                      HeldFile{"lock_file_written_sharing_writing", kLockFile, "rw", "write", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A board program that writes the caller file, sharing reading only, does
// not keep the run from reading it, not even for a moment: it is only read.
TEST_F(E2eWindowsSharing, CallerFileWrittenByTheBoardIsReadAtOnce) {
  std::optional<Holder> holder;

  const RunResult run = RunWhileHeld(holder, "BBS/SYSINFO.BBS", "r", 10000, "write");

  ASSERT_TRUE(holder && holder->Holds()) << (holder ? holder->Said() : "not started");
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
  EXPECT_FALSE(holder->Released()) << "the run waited for the board";
}

class E2eWindowsHeldSpare : public E2eWindowsSharing, public ::testing::WithParamInterface<const char*> {};

// The spare a killed run left beside the plain bulletin's left-over
// stand-in, held by another program (a virus scanner) sharing reading only,
// or deleting as well (its name then stays until it is let go, where the
// system does not remove names with POSIX semantics): the run waits for it,
// removes it, records the call and leaves neither behind.
TEST_P(E2eWindowsHeldSpare, IsWaitedForAndRemoved) {
  tree_.WriteFile("BBS/TXT/.VORTELLA.ASC.vortella-new", "LEFT BY A KILLED RUN\r\n");
  tree_.WriteFile("BBS/TXT/.VORTELLA.ASC.vortella-next", "");
  std::optional<Holder> holder;

  const RunResult run = RunWhileHeld(holder, "BBS/TXT/.VORTELLA.ASC.vortella-next", GetParam(), 3000);

  ASSERT_TRUE(holder && holder->Holds()) << (holder ? holder->Said() : "not started");
  EXPECT_TRUE(holder->Released()) << "the run did not wait for the spare";
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall), run.out));
  EXPECT_TRUE(SameFiles(Recorded(), tree_.Files()));
}

INSTANTIATE_TEST_SUITE_P(Windows, E2eWindowsHeldSpare, ::testing::Values("r", "rwd"),
                         [](const auto& info) { return std::string(info.param); });

class E2eWindowsBulletinHeldTooLong : public E2eWindowsSharing, public ::testing::WithParamInterface<const char*> {};

// Held, sharing reading or reading and writing but not deleting, the colour
// bulletin is tried only briefly and cannot be replaced: 70. The call is
// kept in the plain bulletin, which was put in place before the colour one
// was even opened, and the run is over long before another node would give
// up waiting for the lock.
TEST_P(E2eWindowsBulletinHeldTooLong, Is70AndTheCallIsKept) {
  std::optional<Holder> holder;

  const RunResult run = RunWhileHeld(holder, kColourPath, GetParam(), 5000);

  ASSERT_TRUE(holder && holder->Holds()) << (holder ? holder->Said() : "not started");
  EXPECT_EQ(run.Status(), "exit 70") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall) + ScreenErrorLine(70), run.out));
  EXPECT_TRUE(SameFiles(ColourNotReplaced(70), tree_.Files()));
  EXPECT_FALSE(holder->Released()) << "the run waited for the colour bulletin";
}

INSTANTIATE_TEST_SUITE_P(Windows, E2eWindowsBulletinHeldTooLong, ::testing::Values("r", "rw"),
                         [](const auto& info) { return std::string(info.param[1] == 'w' ? "rw" : "r"); });

class E2eWindowsStoreHeldTooLong : public E2eWindowsSharing, public ::testing::WithParamInterface<const char*> {};

// A board that shows the plain bulletin to a caller past the wait, sharing
// reading (as the C runtime's fopen does, or .NET's File.OpenRead) but not
// deleting, costs no call: the new list is held beside the bulletin, the
// colour bulletin shows the call, and the notice is on the screen and in
// the log. Once the board lets the bulletin go, the next run reads the held
// list and puts its own in the bulletin's place.
TEST_P(E2eWindowsStoreHeldTooLong, KeepsTheCallBesideIt) {
  const std::string held_path = "BBS/TXT/.VORTELLA.ASC.vortella-pending";
  const std::string notice = "VORTELLA.ASC NOT REPLACED, CALL KEPT IN .VORTELLA.ASC.vortella-pending";
  std::optional<Holder> holder;

  const RunResult run = RunWhileHeld(holder, kPlainPath, GetParam(), 12000);

  ASSERT_TRUE(holder && holder->Holds()) << (holder ? holder->Said() : "not started");
  EXPECT_FALSE(holder->Released()) << "the holder let go before the run was over";
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kWindowsCall) + notice + "\r\n", run.out));
  auto expected = Recorded();
  expected[held_path] = expected.at(kPlainPath);
  expected[kPlainPath] = before_.at(kPlainPath);
  expected["TOLVERR.LOG"] = "03-14-1996 22:17:05 " + notice + "\r\n";
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));

  holder.reset();
  tree_.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "VORED VAZU"));
  expected = tree_.Files();
  const RunResult next = tree_.Run({.working_dir = kBoardDir});
  EXPECT_EQ(next.Status(), "exit 0") << next.err;
  const std::string next_call = "03-14-1996 22:17:05 VORED VAZU";
  EXPECT_TRUE(SameBytes(RecordedOutput(next_call), next.out));
  expected.erase(held_path);
  std::vector<std::string> list = NewList();
  list.insert(list.begin(), next_call);
  EXPECT_TRUE(SameFiles(WithBulletins(expected, Mode::kSysInfo, board_, list), tree_.Files()));
}

INSTANTIATE_TEST_SUITE_P(Windows, E2eWindowsStoreHeldTooLong, ::testing::Values("r", "rw"),
                         [](const auto& info) { return std::string(info.param[1] == 'w' ? "rw" : "r"); });

}  // namespace
}  // namespace vortella::e2e
