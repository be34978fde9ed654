// A console that fails at any of its writes, on the in-memory host: nothing
// is written to it after that one, though the host would take it; the files
// end as in the run with a working console, the log gains error 57's lines
// after everything else, and the exit code is 57, or the number of the
// error the run stops at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "platform/memory_host.h"
#include "run/run.h"

namespace vortella {
namespace {

using e2e::SameBytes;

constexpr char kPlain[] = "C:\\BBS\\TXT\\VORTELLA.ASC";
constexpr char kColour[] = "C:\\BBS\\TXT\\VORTELLA.ANS";
constexpr char kLog[] = "C:\\TOLVERR.LOG";
const std::string kConsoleFailedLog = e2e::ErrorLogEntry("03-14-1996", "22:17:05", 57);

struct BoardCase {
  const char* name;
  e2e::Board board;
  bool stored;  // a stored list, else the first run
  int status;   // with the console failed
};

void SetUpHost(MemoryHost& host, const BoardCase& c, bool display) {
  host.SetFile("C:\\BBS\\VORTELLA.CFG", c.board.Config());
  host.SetFile("C:\\BBS\\SYSINFO.BBS", e2e::HostRecord(e2e::Mode::kSysInfo, "JOHN DOE"));
  host.AddDirectory("C:\\BBS\\TXT");
  if (c.stored) {
    host.SetFile(kPlain, e2e::PlainBulletin(e2e::Mode::kSysInfo, c.board, {"03-13-1996 18:05:33 RURAD RODA"}));
  }
  host.SetCurrentDirectory("C:\\BBS");
  host.SetDisplay(display);
}

int RunToItsEnd(MemoryHost& host) {
  try {
    ExecuteRun(host, {});
  } catch (const ProcessExit& exit) {
    return exit.code;
  }
  ADD_FAILURE() << "the run did not end the process";
  return -1;
}

TEST(ConsoleFailure, StopsTheConsoleOnlyAndIsLoggedLast) {
  const BoardCase cases[] = {
      {"stored list", e2e::Board{}, true, 57},
      {"first run", e2e::Board{}, false, 57},
      {"error 76", e2e::Board{.output_dir = "C:\\BBS\\GONE"}, true, 76},
  };
  for (const BoardCase& c : cases) {
    for (const bool display : {false, true}) {
      MemoryHost working;
      SetUpHost(working, c, display);
      ASSERT_EQ(RunToItsEnd(working), c.status == 57 ? 0 : c.status) << c.name;
      const std::vector<std::size_t>& starts = working.OutputStarts();

      for (std::size_t failing = 0; failing < starts.size(); ++failing) {
        SCOPED_TRACE(std::string(c.name) + (display ? ", display" : ", redirected") + ", write " +
                     std::to_string(failing) + " of " + std::to_string(starts.size()));
        MemoryHost host;
        SetUpHost(host, c, display);
        host.FailOutput(failing);

        EXPECT_EQ(RunToItsEnd(host), c.status);
        EXPECT_TRUE(SameBytes(working.Output().substr(0, starts[failing]), host.Output()));
        for (const char* bulletin : {kPlain, kColour}) {
          EXPECT_EQ(host.HasFile(bulletin), working.HasFile(bulletin)) << bulletin;
          EXPECT_TRUE(SameBytes(working.FileBytes(bulletin), host.FileBytes(bulletin))) << bulletin;
        }
        EXPECT_TRUE(SameBytes(working.FileBytes(kLog) + kConsoleFailedLog, host.FileBytes(kLog)));
        EXPECT_EQ(host.OpenFileCount(), 0u);
      }
    }
  }
}

// The size of a screen nothing more is shown on does not matter: one too
// small for the finishing row is no error.
TEST(ConsoleFailure, LeavesTheScreenUnmeasured) {
  const BoardCase stored{"stored list", e2e::Board{}, true, 57};
  MemoryHost tall;
  SetUpHost(tall, stored, true);
  tall.FailOutput(0);
  ASSERT_EQ(RunToItsEnd(tall), 57);
  MemoryHost short_screen;
  SetUpHost(short_screen, stored, true);
  short_screen.SetDisplay(true, {5, 80});
  short_screen.FailOutput(0);

  EXPECT_EQ(RunToItsEnd(short_screen), 57);
  for (const char* file : {kPlain, kColour, kLog}) {
    EXPECT_TRUE(SameBytes(tall.FileBytes(file), short_screen.FileBytes(file))) << file;
  }
}

// The fatal report on the display asks for a key; with the console failed
// there is no question to answer, and nobody waits.
TEST(ConsoleFailure, AsksForNoKey) {
  MemoryHost host;
  host.AddDirectory("C:\\BBS");
  host.SetCurrentDirectory("C:\\BBS");
  host.MarkReadOnly(kLog);  // no configuration, and a log that cannot take its line
  host.SetDisplay(true);
  host.SetInputIsTerminal(true);
  host.FailOutput(0);

  EXPECT_EQ(RunToItsEnd(host), 53);
  EXPECT_EQ(host.KeyWaits(), 0);
  EXPECT_TRUE(SameBytes("", host.Output()));
}

}  // namespace
}  // namespace vortella
