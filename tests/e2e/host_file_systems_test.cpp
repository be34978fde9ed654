// End-to-end: file systems other than a local one of full POSIX rights. A
// FAT stick (a real FAT image through FUSE), a share that refuses chmod
// (bindfs --chmod-deny), and, through the system-call shim, file systems
// that keep no owners or modes or make no unnamed files: every run records
// its call. And paths as long as the host allows.
//
// They rest on the host's file systems, so they are not in the E2e suite
// that also runs against the Windows build.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/host_board.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

// ---- Owners and modes that cannot be set, files that cannot be unnamed ---

struct ModeRefusal {
  std::string name;
  std::string rule;  // VORTELLA_SHIM_FAIL
};

void PrintTo(const ModeRefusal& c, std::ostream* os) { *os << c.name; }

class ModeRefusals : public ::testing::TestWithParam<ModeRefusal> {};

// A file system that keeps no owners or modes (FAT through FUSE gives
// ENOSYS, a share that refuses chmod EPERM, others EOPNOTSUPP or EINVAL)
// refuses to set them on the new bulletins and the lock file: the run goes
// on without them and records its call.
TEST_P(ModeRefusals, ArePassedOver) {
  const ModeRefusal& c = GetParam();
  DriveTree tree;
  SetUpStoredBoard(tree);
  const auto before = tree.Files();

  const RunResult run = RunShimmed(tree, {"VORTELLA_SHIM_FAIL=" + c.rule});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
}

std::vector<ModeRefusal> EveryModeRefusal() {
  std::vector<ModeRefusal> cases;
  for (const std::string call : {"fchmod", "fchown"}) {
    for (const std::string file : {"#unnamed-*", "/VORTELLA.LCK"}) {
      for (const std::string error : {"EPERM", "ENOSYS", "EOPNOTSUPP", "EINVAL"}) {
        cases.push_back({call + (file[0] == '#' ? "_new_bulletin_" : "_lock_file_") + error,
                         call + ":" + file + ":" + error});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(HostFaults, ModeRefusals, ::testing::ValuesIn(EveryModeRefusal()),
                         [](const auto& info) { return std::string(info.param.name); });

// A new bulletin is made with exactly the old one's bits (the umask, which
// would take the group's write away from a board of several users, held
// off), so that where they cannot be set afterwards it has them all the
// same, and never more.
TEST(HostFaults, BulletinsWhoseBitsCannotBeSetAreMadeWithTheOldOnes) {
  for (const bool without_proc : {false, true}) {
    SCOPED_TRACE(without_proc ? "a named stand-in" : "an unnamed file");
    DriveTree tree;
    SetUpStoredBoard(tree);
    tree.Chmod(kPlain, 0664);
    tree.Chmod(kColour, 0600);
    std::vector<std::string> settings = {"VORTELLA_SHIM_FAIL=fchmod:*:EPERM"};
    if (without_proc) settings.push_back("VORTELLA_SHIM_HIDE=/proc");

    const RunResult run = RunShimmed(tree, settings);

    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
    EXPECT_EQ(ModeOf(tree, kPlain), 0664u);
    EXPECT_EQ(ModeOf(tree, kColour), 0600u);
  }
}

// A file system that makes no unnamed files (EOPNOTSUPP; EISDIR or EINVAL
// from a system that does not know them) gets the new bulletins under their
// stand-in names from the start.
TEST(HostFaults, UnnamedFilesRefusedGiveNamedStandIns) {
  for (const char* error : {"EOPNOTSUPP", "EISDIR", "EINVAL"}) {
    SCOPED_TRACE(error);
    DriveTree tree;
    SetUpStoredBoard(tree);
    const auto before = tree.Files();
    const std::string trace = tree.HostPath("trace");

    const RunResult run =
        RunShimmed(tree, {"VORTELLA_SHIM_TRACE=" + trace, std::string("VORTELLA_SHIM_FAIL=tmpfile:*:") + error});

    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
    const auto calls = ReadTrace(trace);
    ::unlink(trace.c_str());
    EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, {}, NewList()), tree.Files()));
    for (const char* bulletin : {kPlain, kColour}) {
      EXPECT_GE(FindCall(calls, {"open", tree.HostPath(StandInOf(bulletin))}, 0, static_cast<int>(calls.size())), 0)
          << bulletin << " not made under its stand-in's name";
    }
  }
}

// ---- Real FAT and a share that refuses chmod ---------------------------

// The path of a system tool, or "" where it is not installed.
std::string FindTool(const std::string& name) {
  for (const char* directory : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(directory) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Runs a tool to the end; "" when it succeeded, else why not.
std::string RunTool(std::vector<std::string> argv) {
  const std::string name = argv[0];
  argv[0] = FindTool(name);
  if (argv[0].empty()) return name + " is not installed";
  ProcessOptions process;
  process.argv = argv;
  process.env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  process.working_dir = "/";
  const RunResult result = RunProcess(process);
  return result.Status() == "exit 0" ? "" : name + ": " + result.Status() + ": " + result.out + result.err;
}

// A FUSE file system mounted over a directory for the test's length.
class FuseMount {
 public:
  FuseMount(const std::vector<std::string>& command, std::string directory) : directory_(std::move(directory)) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "no /dev/fuse to use here";
      return;
    }
    reason_ = RunTool(command);
    mounted_ = reason_.empty();
  }
  ~FuseMount() {
    if (mounted_ && !RunTool({"fusermount3", "-u", directory_}).empty() &&
        !RunTool({"fusermount", "-u", directory_}).empty()) {
      ::umount2(directory_.c_str(), MNT_DETACH);
    }
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string reason_;
};

// Three runs on the board, each with a caller of its own: every one records
// its call, nothing is logged.
void ExpectEveryRunRecorded(const DriveTree& tree, bool unprivileged) {
  std::vector<std::string> stored = kStored;
  for (const char* caller : {"FIRST CALLER", "SECOND CALLER", "THIRD CALLER"}) {
    SCOPED_TRACE(caller);
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, caller));
    const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = unprivileged});
    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, caller)), run.out));
    stored = NewList(stored, caller);
    EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, {}, stored), tree.ReadFile(kPlain)));
    EXPECT_TRUE(SameBytes(ColourBulletin(Mode::kSysInfo, {}, stored), tree.ReadFile(kColour)));
  }
  EXPECT_FALSE(tree.Exists("TOLVERR.LOG"));
  EXPECT_FALSE(tree.Exists(StandInOf(kPlain)));
  EXPECT_FALSE(tree.Exists(StandInOf(kColour)));
}

// The output directory on a FAT file system (an image made by mkfs.vfat,
// mounted through fusefat), which keeps no owners, no modes and no unnamed
// files.
TEST(ForeignFileSystems, FatStickRecordsEveryCall) {
  DriveTree tree;
  SetUpBoard(tree, {}, Mode::kSysInfo, HostRecord(Mode::kSysInfo, kCaller));
  TempDir images;
  const std::string image = images.path() + "/fat.img";
  const int made = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(made, 0);
  ASSERT_EQ(::ftruncate(made, 8 << 20), 0);
  ::close(made);
  if (const std::string why = RunTool({"mkfs.vfat", image}); !why.empty()) GTEST_SKIP() << why;
  FuseMount fat({"fusefat", "-o", "rw+", image, tree.HostPath("BBS/TXT")}, tree.HostPath("BBS/TXT"));
  if (!fat.mounted()) GTEST_SKIP() << "cannot mount a FAT image through FUSE here: " << fat.reason();
  tree.WriteFile(kPlain, PlainBulletin(Mode::kSysInfo, {}, kStored));
  tree.WriteFile(kColour, ColourBulletin(Mode::kSysInfo, {}, kStored));

  ExpectEveryRunRecorded(tree, false);
}

// The output directory on a share that refuses every chmod (bindfs
// --chmod-deny over a directory of the board's), for root and for the
// board's own user.
TEST(ForeignFileSystems, ShareThatRefusesChmodRecordsEveryCall) {
  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as the board's user" : "as root");
    if (unprivileged && !CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
    DriveTree tree;
    SetUpBoard(tree, {}, Mode::kSysInfo, HostRecord(Mode::kSysInfo, kCaller));
    tree.MakeDir("SHARE");
    FuseMount share({"bindfs", "--chmod-deny", tree.HostPath("SHARE"), tree.HostPath("BBS/TXT")},
                    tree.HostPath("BBS/TXT"));
    if (!share.mounted()) GTEST_SKIP() << "cannot mount bindfs here: " << share.reason();
    tree.WriteFile(kPlain, PlainBulletin(Mode::kSysInfo, {}, kStored));
    tree.WriteFile(kColour, ColourBulletin(Mode::kSysInfo, {}, kStored));

    ExpectEveryRunRecorded(tree, unprivileged);
  }
}

// ---- Long paths ---------------------------------------------------------

// Makes an output directory under the tree whose bulletins' paths are
// `length` bytes long, and gives its DOS path.
std::string MakeDeepOutputDirectory(const DriveTree& tree, std::size_t length) {
  const std::size_t leaf = std::string_view("/VORTELLA.ASC").size();
  std::string relative = "OUT";
  std::string dos = "C:\\OUT";
  while (tree.root().size() + 1 + relative.size() + leaf < length) {
    const std::size_t room = length - (tree.root().size() + 1 + relative.size() + leaf);
    // One more directory: "/" and up to 200 letters, never leaving room for
    // less than a "/" and one letter.
    std::size_t take = std::min<std::size_t>(room - 1, 200);
    if (room - 1 - take == 1) --take;
    const std::string name(take, 'D');
    relative += "/" + name;
    dos += "\\" + name;
  }
  tree.MakeDir(relative);
  return dos;
}

// A bulletin path near the longest the host takes (4,095 bytes) works: every
// name beside the bulletins is made in their directory, never joined to its
// path. One too long for the host is refused with 64 before anything is
// made in the output directory.
TEST(HostFaults, LongOutputPathsWorkOrAreRefusedBeforeAnythingIsMade) {
  for (const std::size_t length : {std::size_t{4084}, std::size_t{4095}, std::size_t{4096}}) {
    SCOPED_TRACE("a bulletin path of " + std::to_string(length) + " bytes");
    DriveTree tree;
    const std::string output = MakeDeepOutputDirectory(tree, length);
    SetUpBoard(tree, Board{.output_dir = output}, Mode::kSysInfo, HostRecord(Mode::kSysInfo, kCaller));
    const auto before = tree.Files();

    const RunResult run = tree.Run({.working_dir = "BBS"});

    EXPECT_EQ(run.Status(), length < 4096 ? "exit 0" : "exit 64") << run.err;
    if (length < 4096) {
      EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out));
      EXPECT_FALSE(tree.Exists("TOLVERR.LOG"));
      EXPECT_EQ(tree.Files().size(), before.size() + 3) << "the two bulletins and the lock file";
    } else {
      EXPECT_TRUE(SameBytes(ErrorOutput(64), run.out));
      EXPECT_TRUE(SameFiles(WithLog(before, 64), tree.Files()));
    }
  }
}

}  // namespace
}  // namespace vortella::e2e
