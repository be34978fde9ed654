// Fault injection: a whole recorded run with one file operation failing, at
// every operation of the run in turn (vortella_faulty), on a first run and on
// a run over a full list of 50 entries, for a full disk, a device error and a
// refused access, once and from that operation on.
//
// For every operation: exit code 0; the numbered error on the screen and in
// the log (or, when the log itself cannot be written, the fatal report); each
// bulletin either as it was before or the complete new one; no other file
// left in the tree, but for the new list held beside a plain bulletin that
// refused the rename (noticed on the screen and in the log); and the next
// run, without a fault, records its caller on top of whichever list was
// left.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "reliability/faulty_run.h"

namespace vortella::e2e {
namespace {

const std::regex kStandIn(kStandInPattern);
// Where a plain bulletin that refuses the rename leaves the complete new list.
constexpr char kHeldList[] = "BBS/TXT/.VORTELLA.ASC.vortella-pending";
const std::string kHeldNotice = "VORTELLA.ASC NOT REPLACED, CALL KEPT IN .VORTELLA.ASC.vortella-pending";

// The number a failure of this kind raises, or nothing when the program
// rightly goes on without it. Failures of the host's own calls come as the
// injected number; those of the system calls inside a close through the
// host's mapping of ENOSPC, EIO and EACCES.
std::optional<int> RaisedNumber(const std::string& kind, int injected) {
  if (kind == "fsync" || kind == "fsync-dir") return injected == 61 ? 61 : 57;
  if (kind == "unlink") return std::nullopt;
  return injected;
}

std::string_view ErrorTextOf(int number) {
  switch (number) {
    case 57:
      return "Device I/O error";
    case 61:
      return "Disk full";
    default:
      return "Path/File access error";
  }
}

// Standard output cut after each of its lines: what a run shows before it
// stops somewhere.
std::vector<std::string> LinePrefixes(const std::string& output) {
  std::vector<std::string> prefixes{""};
  for (std::size_t end = output.find("\r\n"); end != std::string::npos; end = output.find("\r\n", end + 2)) {
    prefixes.push_back(output.substr(0, end + 2));
  }
  return prefixes;
}

::testing::AssertionResult IsPrefixThen(const std::string& output, const std::string& full_output,
                                        const std::string& tail) {
  for (const std::string& prefix : LinePrefixes(full_output)) {
    if (output == prefix + tail) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "not the start of a run followed by \"" << Escaped(tail)
                                       << "\": \"" << Escaped(output) << "\"";
}

::testing::AssertionResult IsPrefixThenFatalReport(const std::string& output, const std::string& full_output,
                                                   std::string_view error_text) {
  for (const std::string& prefix : LinePrefixes(full_output)) {
    if (output.compare(0, prefix.size(), prefix) == 0 && IsFatalReport(output, prefix, error_text)) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "not the start of a run followed by the fatal report for \""
                                       << error_text << "\": \"" << Escaped(output) << "\"";
}

struct SweepCase {
  const char* name;
  bool first_run;
  int number;
  bool sticky;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryOperationFailingLeavesTheListWholeAndTheNextRunWorks) {
  const SweepCase& sweep = GetParam();
  const std::string caller = "DARO DIRA";
  const std::string next_caller = "RURAD RODA";
  BoardState board;
  board.first_run = sweep.first_run;
  if (!sweep.first_run) {
    for (int i = 1; i <= kListLength; ++i) board.stored.push_back(Entry(kDefaultTime, "CALLER " + std::to_string(i)));
  }
  const std::vector<std::string> new_list = WithNewEntry(Entry(kDefaultTime, caller), board.stored, kListLength);
  const std::string success_out = std::string(kBanner) + " \r\n \r\n" + Entry(kDefaultTime, caller) + "\r\n";

  // The run without a fault: the number of operations to sweep.
  int operations = 0;
  std::map<std::string, std::string> old_files;
  {
    DriveTree tree;
    SetUpBoard(tree, board, caller);
    old_files = tree.Files();
    FaultyRun clean = RunFaulty(tree, "");
    ASSERT_EQ(clean.result.Status(), "exit 0") << clean.result.err;
    ASSERT_TRUE(SameBytes(success_out, clean.result.out));
    auto expected = old_files;
    expected[kPlain] = PlainBulletinOf(new_list);
    expected[kColour] = ColourBulletinOf(new_list);
    ASSERT_TRUE(SameFiles(expected, tree.Files()));
    operations = clean.operations;
    ASSERT_GT(operations, 10) << clean.result.err;
  }

  const std::string old_plain = old_files.contains(kPlain) ? old_files.at(kPlain) : "";
  for (int index = 1; index <= operations + 1; ++index) {
    const std::string plan = std::to_string(index) + (sweep.sticky ? "+:" : ":") + std::to_string(sweep.number);
    DriveTree tree;
    SetUpBoard(tree, board, caller);
    const FaultyRun run = RunFaulty(tree, plan);
    const std::string failed_kind = run.failed.empty() ? "none" : run.failed.front();
    SCOPED_TRACE("VORTELLA_FAULT=" + plan + ", first failed operation: " + failed_kind);

    // The first failure that the program cannot go on without: its number
    // is the exit status, logged or, where the log fails too, not.
    std::optional<int> raised;
    for (const std::string& kind : run.failed) {
      raised = RaisedNumber(kind, sweep.number);
      if (raised) break;
    }
    auto files = tree.Files();
    auto expected = old_files;
    // A plain bulletin that refused the rename: the call is stored, beside it.
    const bool held = files.contains(kHeldList);
    ASSERT_EQ(run.result.Status(), "exit " + std::to_string(held ? 0 : raised.value_or(0))) << run.result.err;
    if (held) {
      // The store's rename alone, refused once, is put right so.
      EXPECT_EQ(failed_kind, "rename");
      EXPECT_FALSE(sweep.sticky);
      EXPECT_TRUE(SameBytes(success_out + kHeldNotice + "\r\n", run.result.out));
      expected[kHeldList] = PlainBulletinOf(new_list);
      expected[kColour] = ColourBulletinOf(new_list);
      expected[kLog] = "03-14-1996 22:17:05 " + kHeldNotice + "\r\n";
    } else if (!raised) {
      EXPECT_TRUE(SameBytes(success_out, run.result.out));
      expected[kPlain] = PlainBulletinOf(new_list);
      expected[kColour] = ColourBulletinOf(new_list);
    } else {
      if (sweep.sticky) {
        // The log cannot be opened either: the fatal report, nothing logged.
        EXPECT_TRUE(IsPrefixThenFatalReport(run.result.out, success_out, ErrorTextOf(sweep.number)));
      } else {
        EXPECT_TRUE(IsPrefixThen(run.result.out, success_out, ScreenErrorLine(*raised)));
        expected[kLog] = ErrorLogEntry("03-14-1996", "22:17:05", *raised);
      }
      // Each bulletin is whole: the old one (or none) or the new one.
      for (const auto& [name, new_bytes] :
           {std::pair{kPlain, PlainBulletinOf(new_list)},
            std::pair{kColour, ColourBulletinOf(new_list)}}) {
        auto found = files.find(name);
        if (found != files.end() && found->second == new_bytes) {
          expected[name] = new_bytes;
        } else if (found == files.end() && !old_files.contains(name)) {
          expected.erase(name);
        }
      }
    }
    // A stand-in that the host could not remove after a failed rename stays
    // behind under its hidden name; nothing ever reads it.
    if (std::find(run.failed.begin(), run.failed.end(), "unlink") != run.failed.end()) {
      for (const auto& [name, bytes] : files) {
        if (!expected.contains(name) && std::regex_match(name, kStandIn)) expected[name] = bytes;
      }
    }
    ASSERT_TRUE(SameFiles(expected, files)) << run.result.out;

    // The next run records its caller on the list that was left.
    const bool list_is_new = held || (files.contains(kPlain) && files.at(kPlain) != old_plain);
    const std::vector<std::string> next_list =
        WithNewEntry(Entry(kDefaultTime, next_caller), list_is_new ? new_list : board.stored, kListLength);
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, next_caller));
    expected["BBS/SYSINFO.BBS"] = HostRecord(Mode::kSysInfo, next_caller);
    const RunResult next = tree.Run({.working_dir = "BBS"});
    ASSERT_EQ(next.Status(), "exit 0") << next.err;
    EXPECT_TRUE(SameBytes(std::string(kBanner) + " \r\n \r\n" + Entry(kDefaultTime, next_caller) + "\r\n", next.out));
    expected[kPlain] = PlainBulletinOf(next_list);
    expected[kColour] = ColourBulletinOf(next_list);
    // and takes away any stand-in the failed run left, and the held list,
    // put in the plain bulletin's place by way of its name.
    std::erase_if(expected, [](const auto& file) { return std::regex_match(file.first, kStandIn); });
    expected.erase(kHeldList);
    ASSERT_TRUE(SameFiles(expected, tree.Files()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, FaultSweep,
    ::testing::Values(SweepCase{"FirstRunDiskFull", true, 61, false}, SweepCase{"FirstRunDeviceError", true, 57, false},
                      SweepCase{"FirstRunRefused", true, 75, false}, SweepCase{"FullListDiskFull", false, 61, false},
                      SweepCase{"FullListDeviceError", false, 57, false}, SweepCase{"FullListRefused", false, 75, false},
                      SweepCase{"FirstRunDiskStaysFull", true, 61, true},
                      SweepCase{"FirstRunDeviceStaysBroken", true, 57, true},
                      SweepCase{"FullListDiskStaysFull", false, 61, true},
                      SweepCase{"FullListDeviceStaysBroken", false, 57, true},
                      SweepCase{"FullListStaysRefused", false, 75, true}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
