// End-to-end: failures of the real file system while the bulletins are
// written. A full file system (a small tmpfs mounted over the output
// directory, when the tests may mount) and read-only files and directories
// (as the unprivileged user): the error is shown and logged, the stored list
// keeps its bytes, nothing is left beside it, and once the cause is gone the
// next run records its caller.
//
// They rest on the host's file system (a tmpfs mount, POSIX permissions), so
// they are not in the E2e suite that also runs against the Windows build.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

constexpr int kListLength = 50;
// The bulletins' board: one sysop and a list of kListLength entries.
const Board kBoard = SmallBoard(kListLength);
constexpr char kPlain[] = "BBS/TXT/VORTELLA.ASC";
constexpr char kColour[] = "BBS/TXT/VORTELLA.ANS";
constexpr char kLock[] = "BBS/TXT/VORTELLA.LCK";

std::vector<std::string> FullList() {
  std::vector<std::string> entries;
  for (int i = 1; i <= kListLength; ++i) entries.push_back(Entry(kDefaultTime, "CALLER " + std::to_string(i)));
  return entries;
}

void SetUpBoard(const DriveTree& tree, std::string_view caller) {
  tree.WriteFile("BBS/VORTELLA.CFG", kBoard.Config());
  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, caller));
  tree.MakeDir("BBS/TXT");
}

void WriteStoredList(const DriveTree& tree, const std::vector<std::string>& entries) {
  tree.WriteFile(kPlain, PlainBulletin(Mode::kSysInfo, kBoard, entries));
  tree.WriteFile(kColour, ColourBulletin(Mode::kSysInfo, kBoard, entries));
}

std::string RecordedOutput(std::string_view caller) {
  return std::string(kBanner) + " \r\n \r\n" + Entry(kDefaultTime, caller) + "\r\n";
}

// A tmpfs of a few pages mounted over a directory for the test's length.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::string directory) : directory_(std::move(directory)) {
    mounted_ = ::mount("tmpfs", directory_.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
    if (!mounted_) reason_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string reason_;
};

// Fills the file system until it takes no more, then frees `free_bytes`
// (tmpfs gives out whole pages: one page holds one bulletin of a full list,
// and both bulletins are being written at once).
void FillLeaving(const DriveTree& tree, std::string_view filler, std::size_t free_bytes) {
  const std::string path = tree.HostPath(filler);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::string block(512, 'x');
  std::size_t written = 0;
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) written += block.size();
  std::fclose(file);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(written > free_bytes ? written - free_bytes : 0)), 0);
}

// With the output directory on a full file system, a run over a full list
// fails with 61 wherever the space runs out, and the store keeps its bytes
// unless the new one was complete; nothing is left beside it, also where
// the new bulletins have their stand-in names from the start (without /proc
// an unnamed file could not be named later).
TEST(FileSystemFaults, FullFileSystemLeavesTheStoredListWhole) {
  for (const bool without_proc : {false, true}) {
    for (std::size_t free_bytes : {0u, 4096u, 8192u}) {
      SCOPED_TRACE("bytes left free: " + std::to_string(free_bytes) + (without_proc ? ", without /proc" : ""));
      DriveTree tree;
      SetUpBoard(tree, "DARO DIRA");
      SmallFileSystem disk(tree.HostPath("BBS/TXT"));
      if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.reason();
      WriteStoredList(tree, FullList());
      ASSERT_NO_FATAL_FAILURE(FillLeaving(tree, "BBS/TXT/FILLER", free_bytes));
      auto files = tree.Files();
      files[kLock] = "";

      const RunResult run =
          without_proc
              ? tree.Run({.working_dir = "BBS", .extra_env = {"VORTELLA_SHIM_HIDE=/proc"}, .preload = {VORTELLA_SHIM}})
              : tree.Run({.working_dir = "BBS"});

      const auto new_list = WithNewEntry(Entry(kDefaultTime, "DARO DIRA"), FullList(), kListLength);
      const auto after = tree.Files();
      if (after.at(kPlain) == PlainBulletin(Mode::kSysInfo, kBoard, new_list) &&
          after.at(kColour) == ColourBulletin(Mode::kSysInfo, kBoard, new_list)) {
        EXPECT_EQ(run.Status(), "exit 0") << run.err;
        EXPECT_TRUE(SameBytes(RecordedOutput("DARO DIRA"), run.out));
        EXPECT_GT(free_bytes, 0u) << "a run on a full file system succeeded";
        files[kPlain] = after.at(kPlain);
        files[kColour] = after.at(kColour);
      } else {
        EXPECT_LT(free_bytes, 8192u) << "two bulletins of 2 kB each did not fit in 8 kB";
        EXPECT_EQ(run.Status(), "exit 61") << run.err;
        EXPECT_TRUE(SameBytes(RecordedOutput("DARO DIRA") + ScreenErrorLine(61), run.out));
        files["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 61);
        // Each bulletin is the old one or the new one.
        if (after.at(kPlain) == PlainBulletin(Mode::kSysInfo, kBoard, new_list)) files[kPlain] = after.at(kPlain);
        if (after.at(kColour) == ColourBulletin(Mode::kSysInfo, kBoard, new_list)) files[kColour] = after.at(kColour);
      }
      EXPECT_TRUE(SameFiles(files, after));
    }
  }
}

// Once there is room again, the run that follows a failed one records its
// caller over the list that was kept.
TEST(FileSystemFaults, RunAfterTheFileSystemWasFullRecordsItsCaller) {
  DriveTree tree;
  SetUpBoard(tree, "DARO DIRA");
  SmallFileSystem disk(tree.HostPath("BBS/TXT"));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.reason();
  WriteStoredList(tree, FullList());
  ASSERT_NO_FATAL_FAILURE(FillLeaving(tree, "BBS/TXT/FILLER", 0));
  const RunResult full = tree.Run({.working_dir = "BBS"});
  ASSERT_TRUE(SameBytes(RecordedOutput("DARO DIRA") + ScreenErrorLine(61), full.out));
  ASSERT_EQ(::unlink(tree.HostPath("BBS/TXT/FILLER").c_str()), 0);

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_TRUE(SameBytes(RecordedOutput("DARO DIRA"), run.out));
  const auto new_list = WithNewEntry(Entry(kDefaultTime, "DARO DIRA"), FullList(), kListLength);
  EXPECT_TRUE(SameFiles({{"BBS/VORTELLA.CFG", kBoard.Config()},
                         {"BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "DARO DIRA")},
                         {kPlain, PlainBulletin(Mode::kSysInfo, kBoard, new_list)},
                         {kColour, ColourBulletin(Mode::kSysInfo, kBoard, new_list)},
                         {kLock, ""},
                         {"TOLVERR.LOG", ErrorLogEntry("03-14-1996", "22:17:05", 61)}},
                        tree.Files()));
}

struct RefusalCase {
  const char* name;
  bool stored_list;       // a stored list is there before the run
  const char* path;       // what is made read-only (or unreadable)
  unsigned mode;
};

class ReadOnly : public ::testing::TestWithParam<RefusalCase> {};

// A refused bulletin or output directory: error 75 on the screen and in the
// log, both bulletins as they were (but for the store, put in place before a
// refused colour bulletin is opened), nothing beside them; and once the
// sysop has given the right back, the next run records the caller.
TEST_P(ReadOnly, RefusalIsError75AndTheListStaysAsItWas) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  const RefusalCase& refusal = GetParam();
  DriveTree tree;
  SetUpBoard(tree, "DARO DIRA");
  const std::vector<std::string> stored = {Entry(kDefaultTime, "RURAD RODA"), Entry(kDefaultTime, "VORED VAZU")};
  if (refusal.stored_list) {
    WriteStoredList(tree, stored);
  } else if (std::string(refusal.path) == kColour) {
    tree.WriteFile(kColour, ColourBulletin(Mode::kSysInfo, kBoard, stored));  // a colour bulletin without its store
  }
  auto expected_files = tree.Files();
  tree.Chmod(refusal.path, refusal.mode);
  // A directory that cannot be written refuses the node lock at once; a
  // bulletin that cannot be, only once it is to be replaced.
  const bool directory = std::string(refusal.path) == "BBS/TXT";
  if (!directory) expected_files[kLock] = "";
  std::vector<std::string> kept = refusal.stored_list ? stored : std::vector<std::string>{};
  if (std::string(refusal.path) == kColour) {
    kept = WithNewEntry(Entry(kDefaultTime, "DARO DIRA"), kept, kListLength);
    expected_files[kPlain] = PlainBulletin(Mode::kSysInfo, kBoard, kept);
  }

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true});

  EXPECT_EQ(run.Status(), "exit 75") << run.err;
  EXPECT_TRUE(SameBytes((directory ? std::string(kBanner) + " \r\n \r\n" : RecordedOutput("DARO DIRA")) +
                            ScreenErrorLine(75),
                        run.out));
  expected_files["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", 75);
  EXPECT_TRUE(SameFiles(expected_files, tree.Files()));

  tree.Chmod(refusal.path, directory ? 0755 : 0644);
  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "MIRA SOLE"));
  const RunResult next = tree.Run({.working_dir = "BBS", .unprivileged = true});
  EXPECT_TRUE(SameBytes(RecordedOutput("MIRA SOLE"), next.out));
  const auto new_list = WithNewEntry(Entry(kDefaultTime, "MIRA SOLE"), kept, kListLength);
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, kBoard, new_list), tree.ReadFile(kPlain)));
  EXPECT_TRUE(SameBytes(ColourBulletin(Mode::kSysInfo, kBoard, new_list), tree.ReadFile(kColour)));
}

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

INSTANTIATE_TEST_SUITE_P(
    FileSystemFaults, ReadOnly,
    ::testing::Values(RefusalCase{"OutputDirectoryOnFirstRun", false, "BBS/TXT", 0555},
                      RefusalCase{"OutputDirectoryOnLaterRun", true, "BBS/TXT", 0555},
                      RefusalCase{"PlainBulletin", true, kPlain, 0444},
                      RefusalCase{"ColourBulletinOnFirstRun", false, kColour, 0444},
                      RefusalCase{"ColourBulletinOnLaterRun", true, kColour, 0444}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
