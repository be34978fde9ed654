// End-to-end, the Windows build under wine: files held open by another
// program, as a board holds the bulletin it shows and another node holds the
// lock. The holder is file_holder.exe (platform/file_holder_win32.cpp),
// started in the same wine prefix, so that the wine server keeps the two
// programs' sharing apart as Windows does; it names the files through wine's
// drive Z:, the host's root. Natively these tests are skipped.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

const std::string kNew = "03-14-1996 22:17:05 DARO DIRA";
const std::vector<std::string> kStored = {"03-14-1996 21:02:44 RURAD RODA"};

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// file_holder.exe holding a file of the tree for a while, in the background.
class Holder {
 public:
  Holder(const std::string& host_path, const std::string& sharing, int milliseconds) {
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
                      const_cast<char*>(time.c_str()), nullptr};
      char* env[] = {const_cast<char*>(prefix.c_str()), const_cast<char*>(home.c_str()),
                     const_cast<char*>("WINEDEBUG=-all"), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      ::execvpe(argv[0], argv, env);
      ::_exit(127);
    }
    ::close(output[1]);
    char byte = 0;
    while (::read(output[0], &byte, 1) == 1 && byte != '\n') {
      if (byte != '\r') said_ += byte;  // the line ends in CR LF
    }
    ::close(output[0]);
  }
  ~Holder() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool Holds() const { return said_ == "held"; }
  const std::string& Said() const { return said_; }

 private:
  pid_t pid_ = -1;
  std::string said_;
};

class E2eWindowsSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunsWrapped() || Setting("VORTELLA_TEST_FILE_HOLDER").empty()) {
      GTEST_SKIP() << "needs the Windows build under wine and file_holder.exe (VORTELLA_TEST_FILE_HOLDER)";
    }
    SetUpBoard(tree_, board_, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "DARO DIRA"));
    tree_.WriteFile(kPlainPath, PlainBulletin(Mode::kSysInfo, board_, kStored));
    tree_.WriteFile(kColourPath, ColourBulletin(Mode::kSysInfo, board_, kStored));
    tree_.WriteFile(kLockFile, "");
    before_ = tree_.Files();
  }

  std::vector<std::string> NewList() const { return {kNew, kStored.front()}; }

  static constexpr char kPlainPath[] = "BBS/TXT/VORTELLA.ASC";
  static constexpr char kColourPath[] = "BBS/TXT/VORTELLA.ANS";
  DriveTree tree_;
  Board board_;
  std::map<std::string, std::string> before_;
};

// A board showing the colour bulletin keeps it from being written (sharing
// reading only) or from being replaced (sharing no deletion): the run waits
// until the board lets it go.
TEST_F(E2eWindowsSharing, BulletinShownByAReaderIsWaitedFor) {
  for (const char* sharing : {"r", "rw"}) {
    SCOPED_TRACE(std::string("the reader shares ") + sharing);
    tree_.WriteFile(kPlainPath, before_.at(kPlainPath));
    tree_.WriteFile(kColourPath, before_.at(kColourPath));
    Holder holder(tree_.HostPath(kColourPath), sharing, 1500);
    ASSERT_TRUE(holder.Holds()) << holder.Said();

    const RunResult run = RunBoard(tree_, Mode::kSysInfo);

    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_TRUE(SameBytes(RecordedOutput(kNew), run.out));
    EXPECT_TRUE(SameFiles(WithBulletins(before_, Mode::kSysInfo, board_, NewList()), tree_.Files()));
  }
}

// Held (without delete sharing) past the retries, the colour bulletin cannot
// be replaced: 70, and the call is kept in the plain bulletin, replaced first.
TEST_F(E2eWindowsSharing, BulletinHeldPastTheRetriesIs70AndTheCallIsKept) {
  Holder holder(tree_.HostPath(kColourPath), "rw", 8000);
  ASSERT_TRUE(holder.Holds()) << holder.Said();

  const RunResult run = RunBoard(tree_, Mode::kSysInfo);

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew) + ScreenErrorLine(70), run.out));
  auto expected = WithBulletins(before_, Mode::kSysInfo, board_, NewList());
  expected[kColourPath] = before_.at(kColourPath);
  expected["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 70);
  EXPECT_TRUE(SameFiles(expected, tree_.Files()));
}

// Another node holding the lock file is waited for.
TEST_F(E2eWindowsSharing, NodeHoldingTheLockIsWaitedFor) {
  Holder holder(tree_.HostPath(kLockFile), "r", 1500);
  ASSERT_TRUE(holder.Holds()) << holder.Said();

  const RunResult run = RunBoard(tree_, Mode::kSysInfo);

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(kNew), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before_, Mode::kSysInfo, board_, NewList()), tree_.Files()));
}

}  // namespace
}  // namespace vortella::e2e
