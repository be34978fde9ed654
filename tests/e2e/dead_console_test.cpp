// End-to-end: a console that cannot be written (a full device, a pipe whose
// reader has gone, a full pipe that may not block). The console is only a
// screen: the run goes on without it, every file ends as it would with a
// working console, and error 57 closes the log; the exit status is 57,
// unless the run stops at a numbered error of its own, whose number it is.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

using Files = std::map<std::string, std::string>;

const std::string kCaller = "DARO DIRA";
const std::vector<std::string> kStored = {"03-14-1996 21:02:44 RURAD RODA", "03-13-1996 18:05:33 JOHN DOE"};
const std::string kConsoleFailedLog = ErrorLogEntry("03-14-1996", "22:17:05", 57);

struct DeadConsole {
  const char* name;
  const char* stdout_path;
};

void PrintTo(const DeadConsole& console, std::ostream* os) { *os << console.name; }

const DeadConsole kDeadConsoles[] = {{"dev_full", "/dev/full"}, {"closed_pipe", kClosedPipe}, {"full_pipe", kFullPipe}};

class E2eDeadConsole : public ::testing::TestWithParam<std::tuple<DeadConsole, bool>> {};

// Every call is recorded as with a working console, on a first run and on a
// stored list alike; the log says why nothing was shown.
TEST_P(E2eDeadConsole, CallIsRecordedAndError57Logged) {
  const auto& [console, stored] = GetParam();
  DriveTree tree;
  const Board board;
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, kCaller));
  std::vector<std::string> list = {Entry(kDefaultTime, kCaller)};
  if (stored) {
    tree.WriteFile(FilesOf(Mode::kSysInfo).plain, PlainBulletin(Mode::kSysInfo, board, kStored));
    list.insert(list.end(), kStored.begin(), kStored.end());
  }
  Files expected = WithBulletins(tree.Files(), Mode::kSysInfo, board, list);
  expected["TOLVERR.LOG"] = kConsoleFailedLog;

  const RunResult run = tree.Run({.working_dir = kBoardDir, .stdout_path = console.stdout_path});

  EXPECT_EQ(run.Status(), "exit 57") << run.err;
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(Consoles, E2eDeadConsole,
                         ::testing::Combine(::testing::ValuesIn(kDeadConsoles), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_stored_list" : "_first_run");
                         });

// Every other ending of a run goes on as it would: its files, its own log
// lines; then 57's, unless the log cannot be written at all.
struct EndingCase {
  const char* name;
  std::function<void(const DriveTree&)> set_up;
  std::function<Files(Files)> expected;  // from the files before the run
  int status;                            // the exit status
  bool unprivileged = false;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

Files WithLogText(Files files, const std::string& text) {
  files["TOLVERR.LOG"] += text;
  return files;
}

void SetUpStored(const DriveTree& tree, const Board& board, const std::string& caller) {
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, caller));
  tree.WriteFile(FilesOf(Mode::kSysInfo).plain, PlainBulletin(Mode::kSysInfo, board, kStored));
}

class E2eDeadConsoleEnding : public ::testing::TestWithParam<std::tuple<EndingCase, DeadConsole>> {};

TEST_P(E2eDeadConsoleEnding, GoesOnAndEndsWithItsStatus) {
  const auto& [c, console] = GetParam();
  if (c.unprivileged && !CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  c.set_up(tree);
  const Files expected = c.expected(tree.Files());

  const RunResult run =
      tree.Run({.working_dir = kBoardDir, .stdout_path = console.stdout_path, .unprivileged = c.unprivileged});

  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.status)) << run.err;
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

// What ends the run itself, a numbered error, tells its status; else the
// console's 57, a refusal that could not be shown included.
const EndingCase kEndings[] = {
    EndingCase{"sysop_call", [](const DriveTree& tree) { SetUpStored(tree, Board{}, "THE SYSOP"); },
               [](Files files) { return WithLogText(files, kConsoleFailedLog); }, 57},
    EndingCase{"previous_caller", [](const DriveTree& tree) { SetUpStored(tree, Board{}, "RURAD RODA"); },
               [](Files files) { return WithLogText(WithLock(files), kConsoleFailedLog); }, 57},
    EndingCase{"configuration_refused",
               [](const DriveTree& tree) { SetUpStored(tree, Board{.colours = "129"}, kCaller); },
               [](Files files) { return WithLogText(files, kConsoleFailedLog); }, 57},
    EndingCase{"configuration_missing", [](const DriveTree& tree) { tree.MakeDir(kBoardDir); },
               [](Files files) { return WithLogText(files, std::string(kConfigMissingLog) + kConsoleFailedLog); }, 53},
    // The run's own error first, then the console's.
    EndingCase{"output_directory_missing",
               [](const DriveTree& tree) { SetUpStored(tree, Board{.output_dir = "C:\\BBS\\GONE"}, kCaller); },
               [](Files files) {
                 return WithLogText(
                     files, "PATH Not Found\r\n" + ErrorLogEntry("03-14-1996", "22:17:05", 76) + kConsoleFailedLog);
               },
               76},
    // The log cannot be opened: the fatal report, which cannot be shown
    // either, and nothing written.
    EndingCase{"log_read_only",
               [](const DriveTree& tree) {
                 tree.MakeDir(kBoardDir);
                 tree.WriteFile("TOLVERR.LOG", "03-01-1996 10:00:00 EARLIER\r\n", 0444);
               },
               [](Files files) { return files; }, 53, true},
};

INSTANTIATE_TEST_SUITE_P(Endings, E2eDeadConsoleEnding,
                         ::testing::Combine(::testing::ValuesIn(kEndings), ::testing::ValuesIn(kDeadConsoles)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vortella::e2e
