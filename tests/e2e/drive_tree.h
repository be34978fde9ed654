// End-to-end harness: runs the real vortella executable in a temporary drive
// tree and captures everything it leaves behind, byte for byte.
//
// A DriveTree is a fresh directory under /tmp that the program sees as drive
// C: (VORTELLA_DRIVE_C points at it). The tree and everything the helpers put
// in it belong to the unprivileged user (kUnprivilegedId, "nobody"), so a run
// as that user may create and write files everywhere until a test takes the
// permission away with Chmod. The destructor removes the whole tree.
//
// Typical use:
//
//   DriveTree tree;
//   tree.WriteFile("BBS/VORTELLA.CFG", ConfigText({"1", "SYSOP", ...}));
//   auto before = tree.Files();
//   RunResult run = tree.Run({.working_dir = "BBS"});
//   EXPECT_EQ(run.Status(), "exit 0") << run.err;
//   EXPECT_TRUE(SameBytes(expected_stdout, run.out));
//   before["TOLVERR.LOG"] = expected_log;
//   EXPECT_TRUE(SameFiles(before, tree.Files()));
//
// Paths given to the helpers are relative to the tree root and use "/"; the
// names are taken as written (the program matches names without regard to
// case, the helpers do not).
//
// What a Run does, in the child, before the program starts:
//   - the environment is cleared and holds only VORTELLA_DRIVE_C=<root>,
//     TZ=UTC0, the libfaketime settings, RunOptions::extra_env (which
//     replaces any of these it names, or takes away those it names without
//     "=") and the sanitizer settings (ASAN_OPTIONS with verify_asan_link_order=0 added,
//     so that a sanitizer build runs under libfaketime; UBSAN_OPTIONS);
//   - the clock is frozen at RunOptions::frozen_time by libfaketime
//     (LD_PRELOAD of the library CMake found for this machine, and FAKETIME
//     in its absolute form, which stops the clock; fractions of a second are
//     allowed, "1996-03-15 08:09:10.5"). The monotonic clock is left real so
//     that nothing that waits can hang;
//   - the working directory is RunOptions::working_dir inside the tree;
//   - standard input comes from RunOptions::stdin_path (/dev/null);
//   - SIGPIPE and every other signal have their default action, none is
//     blocked (a write to a closed pipe kills a program that does not care);
//   - with RunOptions::unprivileged the child drops to user and group 65534
//     (or RunOptions::user) with no supplementary groups but those of
//     RunOptions::groups (setgroups/setresgid/setresuid
//     after fork, so libfaketime is loaded by the program only, after the
//     drop), and the program and the libraries of RunOptions::preload
//     started are their UnprivilegedCopy;
//   - RunOptions::preload goes into LD_PRELOAD ahead of libfaketime (the
//     system-call shim of platform/syscall_shim.cpp, VORTELLA_SHIM);
//   - the standard descriptors in RunOptions::closed are closed;
//   - umask 022.
// Standard output (unless RunOptions::stdout_path names a file, kClosedPipe
// or kFullPipe) and standard error are captured through pipes. A child still running after
// RunOptions::timeout_ms is killed and reported as timed out. The
// shared-memory objects that libfaketime leaves in /dev/shm under the child's
// process id are removed after every run.
//
// The program run is VORTELLA_TEST_EXE when that is set, and it runs under
// VORTELLA_TEST_WRAPPER (wine, for the Windows build) when that is set; see
// wrapped_program.h for how the tree becomes the wrapped program's C:.
//
// RunResult::Status() is "exit N", "signal N (name)" or "timed out after N
// ms", so EXPECT_EQ(run.Status(), "exit 0") shows a crash as a crash.
//
// The program's fixed texts (banner, trap lines, log lines, the fatal report,
// ConfigText) are in e2e/vortella_texts.h. Runs on a real terminal go through
// the tmux pane of e2e/screen_test.cpp.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vortella::e2e {

// User and group id of the unprivileged runs.
inline constexpr unsigned kUnprivilegedId = 65534;

// The frozen clock of a run unless a test asks for another one.
inline constexpr char kDefaultTime[] = "1996-03-14 22:17:05";

// As a standard output path: a pipe whose reading end is already closed.
inline constexpr char kClosedPipe[] = "<closed pipe>";
// As a standard output path: a pipe set non-blocking and filled up, whose
// reader stays but never reads (a board's reader that has hung).
inline constexpr char kFullPipe[] = "<full non-blocking pipe>";

// Whether runs as the unprivileged user are possible (the tests run as root).
// Tests that need them skip themselves otherwise.
bool CanDropPrivileges();

// A directory under /tmp, removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Any process: what to start and how.
struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is the executable's path
  std::vector<std::string> env;   // "NAME=value", the child's whole environment
  std::string working_dir;        // host path
  std::string stdin_path = "/dev/null";
  std::string stdout_path = {};   // "" captures it; else opened for writing, kClosedPipe or kFullPipe
  bool unprivileged = false;
  unsigned user = kUnprivilegedId;  // the user and group of an unprivileged run
  std::vector<unsigned> groups = {};  // its supplementary groups
  std::vector<int> closed = {};   // standard descriptors the program starts without
  int timeout_ms = 10000;
};

struct RunResult {
  std::string out;  // standard output, every byte
  std::string err;  // standard error, every byte
  bool exited = false;
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  int timeout_ms = 0;
  std::string Status() const;
};

// A copy of the file (a program, or a library preloaded into one) that the
// unprivileged user can read and run wherever the original lies: a checkout
// in root's home (mode 0700) is out of that user's reach. Each file is copied
// once per test process, into a directory of mode 0755 under /tmp that is
// removed when the process ends. Runs as the unprivileged user start such a
// copy (DriveTree::Run does so for the program).
std::string UnprivilegedCopy(const std::string& path);

// Removes what libfaketime left in /dev/shm for the process with this id (a
// child it ran in that was killed, or one started by another process).
void RemoveFakeTimeLeftovers(pid_t pid);

// Starts the process, waits for it (or kills it at the time-out) and returns
// what it wrote. Fails the current test when it cannot be started.
RunResult RunProcess(const ProcessOptions& process);

struct RunOptions {
  std::string program = {};            // "" for TestedProgram() (wrapped_program.h)
  std::vector<std::string> args = {};  // the command-line arguments
  std::string working_dir = {};      // relative to the tree root; "" is the root
  std::string frozen_time = kDefaultTime;  // "" runs on the real clock
  std::string stdin_path = "/dev/null";
  std::string stdout_path = {};      // as in ProcessOptions
  bool unprivileged = false;
  unsigned user = kUnprivilegedId;          // as in ProcessOptions
  std::vector<unsigned> groups = {};        // as in ProcessOptions
  std::vector<std::string> extra_env = {};  // more "NAME=value", e.g. VORTELLA_DRIVE_D
  std::vector<std::string> preload = {};    // libraries preloaded ahead of libfaketime
  std::vector<int> closed = {};             // as in ProcessOptions
  int timeout_ms = 10000;
  // Called just before the program starts, once a wrapped run has the
  // prefix's drives (runs under wine take turns for them): what must
  // happen while the run goes on, not before it waits its turn.
  std::function<void()> on_start = {};
};

class DriveTree {
 public:
  DriveTree();

  const std::string& root() const { return dir_.path(); }
  // The host path of a path relative to the root.
  std::string HostPath(std::string_view relative) const;

  // Creates the directory and its missing parents (mode 0755).
  void MakeDir(std::string_view relative) const;
  // Creates or replaces the file with exactly these bytes; parents are made.
  void WriteFile(std::string_view relative, std::string_view bytes,
                 unsigned mode = 0644) const;
  // The whole file; fails the current test and returns "" when it is missing.
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void Chmod(std::string_view relative, unsigned mode) const;
  // Every regular file in the tree by relative path, with its bytes.
  std::map<std::string, std::string> Files() const;

  // The program's environment for this tree without the clock settings.
  std::vector<std::string> BaseEnvironment() const;
  // The clock settings that freeze time at the given moment.
  static std::vector<std::string> FrozenClockEnvironment(const std::string& frozen_time);

  // Runs the vortella executable in this tree.
  RunResult Run(const RunOptions& options = {}) const;

 private:
  TempDir dir_;
};

// Compares two byte strings; on a difference the message gives both lengths,
// the offset of the first differing byte and a hex and printable dump of both
// around it (and both whole, escaped, when they are short).
::testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual);

// Compares two sets of files (relative path to bytes): missing and unexpected
// files by name, differing files with SameBytes' report.
::testing::AssertionResult SameFiles(const std::map<std::string, std::string>& expected,
                                     const std::map<std::string, std::string>& actual);

// The bytes in C notation, e.g. "AB\r\n\x1a".
std::string Escaped(std::string_view bytes);

}  // namespace vortella::e2e
