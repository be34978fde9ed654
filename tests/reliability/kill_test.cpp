// Kills: recorded runs ended by SIGKILL, at every file operation of the run
// (vortella_faulty kills itself just before operation N) and at hundreds of
// moments spread over a run of the real executable. After each kill every
// bulletin is entirely the old one or entirely the new one, no file is left
// that a later run or the board reads, and the next run records its caller on
// top of the list that was left.
//
// A kill between the moment the host gives a new bulletin its hidden name
// (".VORTELLA.ASC.vortella-new") and the rename over the target leaves that
// stand-in behind. It is tolerated here under exactly that name: nothing
// reads it, and the next run replaces it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/entries.h"
#include "e2e/vortella_texts.h"
#include "reliability/faulty_run.h"

namespace vortella::e2e {
namespace {

// Moves stand-ins out of the file set; true when they are named as the host
// names them.
::testing::AssertionResult TakeStandIns(std::map<std::string, std::string>& files, std::set<std::string>& stand_ins) {
  static const std::regex kStandIn(kStandInPattern);
  for (auto it = files.begin(); it != files.end();) {
    if (it->first.find("/.") == std::string::npos) {
      ++it;
      continue;
    }
    if (!std::regex_match(it->first, kStandIn)) {
      return ::testing::AssertionFailure() << "unexpected hidden file " << it->first;
    }
    stand_ins.insert(it->first);
    it = files.erase(it);
  }
  return ::testing::AssertionSuccess();
}

// The entry the run made, read from the head of a bulletin's list: date, time
// and the caller's name.
std::string NewestEntry(const std::string& bulletin, std::string_view caller) {
  std::size_t start = bulletin.find(" \r\n");
  if (start == std::string::npos) return "";
  start += 3;
  if (bulletin.compare(start, 7, "\x1b[1;32m") == 0) start += 7;
  const std::string entry = bulletin.substr(start, 20 + caller.size());
  static const std::regex kStamp("[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} ");
  if (!std::regex_match(entry.substr(0, 20), kStamp) || entry.substr(20) != caller) return "";
  return entry;
}

// Checks one bulletin after a kill: absent or old (`old_bytes`; "" stands for
// absent) or new (`make` of the stored entries with the new entry on top).
// Returns the new entry it found, or "" for the old bulletin.
template <typename Make>
std::string CheckBulletin(const std::map<std::string, std::string>& files, const std::string& name,
                          const std::string& old_bytes, const std::vector<std::string>& stored,
                          std::string_view caller, Make make) {
  auto found = files.find(name);
  if (found == files.end()) {
    EXPECT_TRUE(old_bytes.empty()) << name << " is gone";
    return "";
  }
  if (found->second == old_bytes) return "";
  const std::string entry = NewestEntry(found->second, caller);
  EXPECT_TRUE(SameBytes(make(WithNewEntry(entry, stored, kListLength)), found->second))
      << name << " is neither the old nor the new bulletin";
  return entry;
}

// Every file operation of a run: a kill just before it.
TEST(Reliability, KillBeforeEveryFileOperationLeavesWholeBulletins) {
  for (bool first_run : {true, false}) {
    BoardState board;
    board.first_run = first_run;
    if (!first_run) {
      for (int i = 1; i <= kListLength; ++i) board.stored.push_back(Entry(kDefaultTime, "CALLER " + std::to_string(i)));
    }
    const std::string caller = "DARO DIRA";
    const std::string next_caller = "RURAD RODA";
    int operations = 0;
    {
      DriveTree tree;
      SetUpBoard(tree, board, caller);
      operations = RunFaulty(tree, "").operations;
      ASSERT_GT(operations, 10);
    }
    std::set<std::string> stand_ins;
    for (int index = 1; index <= operations; ++index) {
      SCOPED_TRACE((first_run ? "first run, " : "full list, ") + std::string("killed before operation ") +
                   std::to_string(index));
      DriveTree tree;
      SetUpBoard(tree, board, caller);
      const auto old_files = tree.Files();
      const RunResult killed = RunFaulty(tree, std::to_string(index) + ":kill").result;
      ASSERT_EQ(killed.Status(), "signal 9 (Killed)") << killed.err;

      auto files = tree.Files();
      ASSERT_TRUE(TakeStandIns(files, stand_ins));
      const auto old_bytes = [&](const char* name) {
        return old_files.contains(name) ? old_files.at(name) : std::string();
      };
      const std::string plain_entry =
          CheckBulletin(files, kPlain, old_bytes(kPlain), board.stored, caller, PlainBulletinOf);
      CheckBulletin(files, kColour, old_bytes(kColour), board.stored, caller, ColourBulletinOf);
      files.erase(kPlain);
      files.erase(kColour);
      auto expected = old_files;
      expected.erase(kPlain);
      expected.erase(kColour);
      ASSERT_TRUE(SameFiles(expected, files));

      tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, next_caller));
      const RunResult next = tree.Run({.working_dir = "BBS"});
      ASSERT_EQ(next.Status(), "exit 0") << next.err;
      EXPECT_TRUE(SameBytes(std::string(kBanner) + " \r\n \r\n" + Entry(kDefaultTime, next_caller) + "\r\n", next.out));
      const std::vector<std::string> left =
          plain_entry.empty() ? board.stored : WithNewEntry(plain_entry, board.stored, kListLength);
      const auto next_list = WithNewEntry(Entry(kDefaultTime, next_caller), left, kListLength);
      EXPECT_TRUE(SameBytes(PlainBulletinOf(next_list), tree.ReadFile(kPlain)));
      EXPECT_TRUE(SameBytes(ColourBulletinOf(next_list), tree.ReadFile(kColour)));
    }
    std::printf("%s: %d kills, %zu stand-ins left behind\n", first_run ? "first run" : "full list", operations,
                stand_ins.size());
  }
}

// How a started run ended.
struct RunEnd {
  bool killed = false;
  std::chrono::microseconds took{};  // from the fork until it was reaped
};

// Starts the real executable in the directory with standard output and error
// on /dev/null and the real clock, and kills it after `delay` unless it has
// ended by then.
RunEnd RunAndKill(const std::string& directory, const std::vector<std::string>& environment,
                  std::chrono::microseconds delay) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = StartQuietly(VORTELLA_EXE, directory, environment);
  int status = 0;
  pid_t ended = 0;
  while (ended == 0 && std::chrono::steady_clock::now() - started < delay) ended = ::waitpid(pid, &status, WNOHANG);
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  RunEnd end;
  end.took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  end.killed = WIFSIGNALED(status);
  EXPECT_TRUE(end.killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
  return end;
}

// Hundreds of kills spread over the time a run takes, on one board whose list
// grows and then stays full, each followed by a run that must work. The
// moments sweep from the start of a run to a little past its end, again and
// again, scaled by how long the latest whole runs took (the machine's speed
// varies while the test runs).
TEST(Reliability, KillsAtSpreadOutMomentsLeaveWholeBulletins) {
  DriveTree tree;
  BoardState board;
  SetUpBoard(tree, board, "NOBODY YET");
  const std::vector<std::string> environment = tree.BaseEnvironment();
  const std::string directory = tree.HostPath("BBS");

  std::vector<std::chrono::microseconds> recent;  // the latest whole runs
  for (int i = 0; i < 5; ++i) {
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "WARM UP " + std::to_string(i)));
    const RunEnd end = RunAndKill(directory, environment, std::chrono::seconds(5));
    ASSERT_FALSE(end.killed);
    recent.push_back(end.took);
  }
  std::vector<std::string> stored = EntriesOf(tree.ReadFile(kPlain));
  ASSERT_EQ(stored.size(), 5u);

  constexpr int kKills = 1000;
  constexpr int kMomentsPerSweep = 50;
  int killed = 0;
  std::set<std::string> stand_ins;
  for (int k = 0; k < kKills; ++k) {
    std::vector<std::chrono::microseconds> sorted(recent.end() - 5, recent.end());
    std::sort(sorted.begin(), sorted.end());
    const auto delay = sorted[2] * 6 / 5 * (k % kMomentsPerSweep) / kMomentsPerSweep;
    SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(delay.count()) + " us");
    const std::string caller = "KILLED " + std::to_string(k);
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, caller));
    const std::string old_plain = tree.ReadFile(kPlain);
    const std::string old_colour = tree.ReadFile(kColour);
    if (RunAndKill(directory, environment, delay).killed) ++killed;

    auto files = tree.Files();
    ASSERT_TRUE(TakeStandIns(files, stand_ins));
    ASSERT_EQ(files.size(), 5u) << "files besides the configuration, the host file, the lock and the bulletins";
    const std::string plain_entry = CheckBulletin(files, kPlain, old_plain, stored, caller, PlainBulletinOf);
    CheckBulletin(files, kColour, old_colour, stored, caller, ColourBulletinOf);
    if (!plain_entry.empty()) stored = WithNewEntry(plain_entry, stored, kListLength);

    const std::string next_caller = "NEXT " + std::to_string(k);
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, next_caller));
    const RunEnd next = RunAndKill(directory, environment, std::chrono::seconds(5));
    ASSERT_FALSE(next.killed);
    recent.push_back(next.took);
    const std::string next_entry = NewestEntry(tree.ReadFile(kPlain), next_caller);
    ASSERT_FALSE(next_entry.empty()) << "the next run did not record its caller";
    stored = WithNewEntry(next_entry, stored, kListLength);
    ASSERT_TRUE(SameBytes(PlainBulletinOf(stored), tree.ReadFile(kPlain)));
    ASSERT_TRUE(SameBytes(ColourBulletinOf(stored), tree.ReadFile(kColour)));
    // The next run also takes away what the killed one left.
    auto after = tree.Files();
    std::set<std::string> left;
    ASSERT_TRUE(TakeStandIns(after, left));
    ASSERT_TRUE(left.empty()) << *left.begin() << " survived the next run";
  }
  std::printf("%d of %d runs killed, %zu stand-ins left behind\n", killed, kKills, stand_ins.size());
  // Most of the moments must fall inside a run, or the test proves little.
  EXPECT_GT(killed, kKills / 2);
}

}  // namespace
}  // namespace vortella::e2e
