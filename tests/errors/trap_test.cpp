// The error trap on the in-memory host: what it takes for a first run.
#include "errors/trap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/drive_tree.h"
#include "platform/memory_host.h"
#include "platform/numbered_error.h"
#include "run/run.h"

namespace vortella {
namespace {

using e2e::SameBytes;

void SetUpFirstRun(MemoryHost& host) {
  host.SetFile("C:\\BBS\\VORTELLA.CFG", "0\r\nC:\\BBS\r\nC:\\BBS\\TXT\r\nTHE ARK\r\n123\r\n20\r\n");
  host.SetFile("C:\\BBS\\SYSINFO.BBS", std::string("\0\0\0\0\x08JOHN DOE", 13));
  host.AddDirectory("C:\\BBS\\TXT");
  host.SetCurrentDirectory("C:\\BBS");
}

void RunToItsEnd(MemoryHost& host, int status) {
  try {
    ExecuteRun(host, {});
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, status);
  }
}

// A 53 from any open after the store's own, while the first run writes its
// bulletins, is reported and logged like any missing file; the run does not
// start its list again. The store, put in place before the colour bulletin
// is opened, keeps the call when only the colour bulletin fails.
TEST(ErrorTrap, OnlyTheStoresOwnOpenMakesAFirstRun) {
  MemoryHost counting;
  SetUpFirstRun(counting);
  RunToItsEnd(counting, 0);
  const std::string store = counting.FullPath("C:\\BBS\\TXT\\VORTELLA.ASC");
  std::vector<std::size_t> later_opens;
  bool store_opened = false;
  for (std::size_t i = 0; i < counting.Operations().size(); ++i) {
    const HostOperation& operation = counting.Operations()[i];
    if (operation.kind != HostOperationKind::kOpen) continue;
    if (store_opened) later_opens.push_back(i);
    store_opened = store_opened || operation.path == store;
  }
  ASSERT_EQ(later_opens.size(), 2u) << "the two bulletins";
  ASSERT_EQ(counting.Operations()[later_opens[0]].path, store) << "the store first";

  for (std::size_t open : later_opens) {
    SCOPED_TRACE(counting.Operations()[open].path);
    MemoryHost host;
    SetUpFirstRun(host);
    host.FailOperation(open, kFileNotFound);
    RunToItsEnd(host, kFileNotFound);
    EXPECT_TRUE(SameBytes(
        "VORTELLA.EXE  Last Callers Bulletin by Tolv Brasker  Made with C++\r\n"
        "VER 4.0  COMMENTS - FIDO 1:234/567 OR BBS 555-555-0142\r\n \r\n \r\n"
        "03-14-1996 22:17:05 JOHN DOE\r\nFILE Not Found\r\nERROR # 53  in  VORTELLA.EXE\r\n",
        host.Output()));
    EXPECT_TRUE(SameBytes("FILE Not Found\r\n03-14-1996 22:17:05 ERROR # 53  in  VORTELLA.EXE\r\n"
                          "FOR SUPPORT, PLEASE SEND MESSAGE FIDO, 1:234/567 OR CALL  555-555-0142 BBS\r\n",
                          host.FileBytes("C:\\TOLVERR.LOG")));
    EXPECT_EQ(host.HasFile(store), open != later_opens[0]);
    EXPECT_FALSE(host.HasFile("C:\\BBS\\TXT\\VORTELLA.ANS"));
  }
}

}  // namespace
}  // namespace vortella
