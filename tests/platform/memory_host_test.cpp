// The in-memory host behaves as the real one where the tests rely on it:
// paths, replacement on close, the record fallback, the display and the
// chosen failures.
#include "platform/memory_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/numbered_error.h"
#include "errors/raised_error.h"

namespace vortella {
namespace {

// Each test builds a fresh in-memory host, prepares it with the set-up calls, drives it through
// the Host interface, and then reads back bytes, log or output. Errors are compared as numbers
// through RaisedError, so a test can go on with the same host after a call has raised. Handles
// must end in CloseFile or DiscardFile, and where bytes become visible depends on the access: at
// once for append, only at the close for a replacement. Write turns a string into the pointer and
// length that WriteFile takes, so embedded NULs count.
void Write(MemoryHost& host, HostFile file, std::string_view bytes) {
  host.WriteFile(file, bytes.data(), bytes.size());
}

// The letters are kept as written, as the real hosts keep them; names are
// found in any letter case.
TEST(MemoryHost, ResolvesPathsAsWrittenOnDeclaredDirectories) {
  MemoryHost host;
  EXPECT_EQ(RaisedError([&] { host.ResolvePath("c:\\bbs\\x.txt"); }), kPathNotFound);
  // Declaring the deeper directory has to declare its parent too: the next line resolves a file
  // directly in C:\BBS.
  host.AddDirectory("C:\\BBS\\TXT");
  EXPECT_EQ(host.ResolvePath("c:\\bbs\\x.txt"), "c:\\bbs\\x.txt");
  EXPECT_EQ(host.ResolvePath("C:/Bbs/Txt/Vortella.Asc"), "C:\\Bbs\\Txt\\Vortella.Asc");
  EXPECT_EQ(host.ResolvePath("\\TOLVERR.LOG"), "C:\\TOLVERR.LOG");
  EXPECT_EQ(host.ResolvePath("VORTELLA.CFG"), "C:\\VORTELLA.CFG");
  host.SetCurrentDirectory("C:\\BBS");
  EXPECT_EQ(host.ResolvePath("vortella.cfg"), "C:\\BBS\\vortella.cfg");
  // A drive without a backslash after it is relative to the current directory, so "c:" gives way
  // to "C:\BBS" and its capital letter.
  EXPECT_EQ(host.ResolvePath("c:txt\\a"), "C:\\BBS\\txt\\a");
  EXPECT_EQ(host.ResolvePath("\\TOLVERR.LOG"), "C:\\TOLVERR.LOG");
  // The current directory is on C:, so a name on another drive is completed from that drive's
  // root.
  EXPECT_EQ(host.ResolvePath("d:x"), "d:\\x");
  EXPECT_EQ(host.ResolvePath("C:\\BBS\\"), "C:\\BBS");
  // A drive root resolves to the bare drive, without a backslash, the same form in which the host
  // holds its current directory.
  EXPECT_EQ(host.ResolvePath("c:\\"), "c:");
  EXPECT_EQ(RaisedError([&] { host.ResolvePath("C:\\NONE\\"); }), kPathNotFound);
}

TEST(MemoryHost, FindsNamesInAnyLettersAndKeepsTheFirstSpelling) {
  MemoryHost host;
  host.SetFile("C:\\BBS\\Vortella.Asc", "old");
  HostFile file = host.OpenFile(host.ResolvePath("c:\\bbs\\VORTELLA.ASC"), FileAccess::kReplace, FinalLink::kRefused);
  Write(host, file, "new");
  host.CloseFile(file);
  file = host.OpenFile(host.ResolvePath("C:\\bbs\\new.log"), FileAccess::kAppend, FinalLink::kRefused);
  host.CloseFile(file);
  // Map equality compares keys with plain string equality, not with DosNameOrder, so a changed
  // letter case would fail here. The new file keeps "bbs" as its own open spelled it, although the
  // directory was declared as "BBS".
  EXPECT_EQ(host.Files(), (FileMap{{"C:\\bbs\\new.log", ""}, {"C:\\BBS\\Vortella.Asc", "new"}}));
}

TEST(MemoryHost, ReplacementTakesTheTargetsPlaceOnlyWhenClosed) {
  MemoryHost host;
  host.SetFile("C:\\A.TXT", "old");
  HostFile kept = host.OpenFile("C:\\A.TXT", FileAccess::kReplace, FinalLink::kRefused);
  Write(host, kept, "new bytes");
  EXPECT_EQ(host.FileBytes("C:\\A.TXT"), "old");
  host.CloseFile(kept);
  EXPECT_EQ(host.FileBytes("C:\\A.TXT"), "new bytes");

  HostFile dropped = host.OpenFile("C:\\A.TXT", FileAccess::kReplace, FinalLink::kRefused);
  Write(host, dropped, "lost");
  host.DiscardFile(dropped);
  EXPECT_EQ(host.FileBytes("C:\\A.TXT"), "new bytes");

  // With no earlier target, a discarded replacement must leave no entry behind, not even an empty
  // file.
  HostFile never = host.OpenFile("C:\\B.TXT", FileAccess::kReplace, FinalLink::kRefused);
  host.DiscardFile(never);
  EXPECT_FALSE(host.HasFile("C:\\B.TXT"));
  EXPECT_EQ(host.OpenFileCount(), 0u);
}

TEST(MemoryHost, OpensLikeTheRealHost) {
  MemoryHost host;
  host.SetFile("C:\\RO.BBS", "abc");
  host.MarkReadOnly("C:\\RO.BBS");
  EXPECT_EQ(RaisedError([&] { host.OpenFile("C:\\NONE", FileAccess::kInput, FinalLink::kRefused); }), kFileNotFound);
  // Append would create a missing file, but not its directory, hence 76.
  EXPECT_EQ(RaisedError([&] { host.OpenFile("C:\\NO\\NONE", FileAccess::kAppend, FinalLink::kRefused); }), kPathNotFound);
  EXPECT_EQ(RaisedError([&] { host.OpenFile("C:\\RO.BBS", FileAccess::kReplace, FinalLink::kRefused); }), kPathFileAccessError);
  EXPECT_EQ(RaisedError([&] { host.OpenFile("C:\\RO.BBS", FileAccess::kAppend, FinalLink::kRefused); }), kPathFileAccessError);

  // Record access falls back to reading a read-only file.
  HostFile record = host.OpenFile("C:\\RO.BBS", FileAccess::kRecord, FinalLink::kRefused);
  char buffer[8] = {};
  // Eight bytes are asked for and three exist: a short read at the end of the file is no error.
  EXPECT_EQ(host.ReadFile(record, buffer, sizeof buffer), 3u);
  EXPECT_EQ(RaisedError([&] { Write(host, record, "x"); }), kPathFileAccessError);
  host.CloseFile(record);

  // Append and record create a missing file; writes go where the file is set.
  HostFile append = host.OpenFile("C:\\NEW.LOG", FileAccess::kAppend, FinalLink::kRefused);
  EXPECT_TRUE(host.HasFile("C:\\NEW.LOG"));
  Write(host, append, "abcdef");
  host.SeekFile(append, 2);
  Write(host, append, "XY");
  // The file is "abXYef", 6 bytes long. Offset 8 lies two past its end, so "Z" leaves zeros at 6
  // and 7 and the size becomes 9.
  host.SeekFile(append, 8);
  Write(host, append, "Z");
  EXPECT_EQ(host.FileSize(append), 9u);
  host.CloseFile(append);
  // The explicit length is needed: without it the string would stop at the first NUL, after 6
  // characters.
  EXPECT_EQ(host.FileBytes("C:\\NEW.LOG"), std::string("abXYef\0\0Z", 9));
}

TEST(MemoryHost, TellsWhatStandsAtAPath) {
  MemoryHost host;
  host.SetFile("C:\\BBS\\RO.BBS", "abc");
  host.MarkReadOnly("C:\\BBS\\RO.BBS");
  host.SetFile("C:\\BBS\\RW.BBS", "abc");
  host.AddDirectory("C:\\OUT");
  host.MarkReadOnly("C:\\OUT");
  struct Expected {
    const char* path;
    PathKind kind;
    bool writable;
  };
  for (const Expected& expected : {Expected{"C:\\BBS\\RO.BBS", PathKind::kFile, false},
                                   Expected{"C:\\BBS\\RW.BBS", PathKind::kFile, true},
                                   Expected{"C:\\BBS", PathKind::kDirectory, true},
                                   Expected{"C:\\OUT", PathKind::kDirectory, false},
                                   Expected{"C:", PathKind::kDirectory, true},
                                   Expected{"C:\\BBS\\NONE", PathKind::kMissing, false}}) {
    PathState state = host.QueryPath(expected.path, FinalLink::kRefused);
    EXPECT_EQ(state.kind, expected.kind) << expected.path;
    EXPECT_EQ(state.writable, expected.writable) << expected.path;
  }
  // QueryPath is not counted, so queries do not shift the indexes given to FailOperation.
  EXPECT_EQ(host.OperationCount(), 0u);
}

TEST(MemoryHost, FailsTheChosenOperationOnly) {
  MemoryHost host;
  host.FailOperation(1, kDiskFull);
  host.FailOperation(3, kDeviceIoError);
  HostFile file = host.OpenFile("C:\\A.TXT", FileAccess::kAppend, FinalLink::kRefused);         // 0
  EXPECT_EQ(RaisedError([&] { Write(host, file, "lost"); }), kDiskFull);  // 1
  // The failed write moved nothing, so this one still starts at offset 0 and "kept" is the whole
  // file.
  Write(host, file, "kept");                                              // 2
  EXPECT_EQ(RaisedError([&] { host.CloseFile(file); }), kDeviceIoError);  // 3
  EXPECT_EQ(host.OpenFileCount(), 0u);  // a failing close has released the file
  EXPECT_EQ(host.FileBytes("C:\\A.TXT"), "kept");
  host.CommitWrites();  // 4
  // An assertion that stops the test, because the lines below index the log up to 4.
  ASSERT_EQ(host.OperationCount(), 5u);
  const std::vector<HostOperation>& log = host.Operations();
  EXPECT_EQ(log[1].kind, HostOperationKind::kWrite);
  EXPECT_EQ(log[1].size, 4u);
  EXPECT_TRUE(log[1].failed);
  EXPECT_FALSE(log[2].failed);
  EXPECT_EQ(log[3].kind, HostOperationKind::kClose);
  EXPECT_EQ(log[4].kind, HostOperationKind::kCommit);
}

TEST(MemoryHost, TracksTheDisplayOnlyWhenOn) {
  MemoryHost host;
  host.ClearDisplay();
  host.MoveCursor(8, 1);
  host.WriteOutput("AB\r\n");
  EXPECT_EQ(host.Output(), "AB\r\n");

  MemoryHost display;
  display.SetDisplay(true, {25, 80});
  display.ClearDisplay();
  display.MoveCursor(24, 79);
  display.WriteOutput("AB");  // the second byte fills the last column
  EXPECT_EQ(display.Cursor().row, 24);
  // "A" goes to column 79 and "B" to 80; column 81 marks a wrap still held back.
  EXPECT_EQ(display.Cursor().column, 81);
  // "C" takes the held wrap and lands in row 25, column 1; CR returns there from column 2, and
  // both LFs stay on the last row.
  display.WriteOutput("C\r\n\n");  // wraps to row 25, then stays on the last row
  EXPECT_EQ(display.Cursor().row, 25);
  EXPECT_EQ(display.Cursor().column, 1);
  // The wrap moves only the tracked cursor and adds no bytes to the output.
  EXPECT_EQ(display.Output(), "\x1b[2J\x1b[H\x1b[24;79HABC\r\n\n");
}

TEST(MemoryHost, ExitThrowsProcessExit) {
  MemoryHost host;
  try {
    EndProcess(host, 3);
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 3);
    // Returning here skips the failure below, which is reached only when EndProcess comes back
    // normally.
    return;
  }
  ADD_FAILURE() << "Exit returned";
}

}  // namespace
}  // namespace vortella
