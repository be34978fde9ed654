// The program the end-to-end tests run, the wrapper that runs a Windows
// build of it (wine), and the emulator that runs a build for another
// processor (qemu-user, CMake's cross-compiling emulator: VORTELLA_EMULATOR).
//
//   VORTELLA_TEST_EXE      the program to test; by default the one built with
//                          the tests (VORTELLA_EXE)
//   VORTELLA_TEST_WRAPPER  a program that runs it, e.g. "wine" (looked up in
//                          PATH when it has no "/")
//   WINEPREFIX             under wine: the prefix whose drives the runs use
//   VORTELLA_TEST_WINEPREFIX_UNPRIVILEGED
//                          under wine: a prefix owned by the unprivileged
//                          user (wine runs only in a prefix of its own user);
//                          without it the unprivileged runs are skipped
//   VORTELLA_TEST_WRAPPER_FAKETIME
//                          the clock library for the wrapper's processes
//                          where they are not of the tests' own width
//                          (32-bit wine), in LD_PRELOAD in place of the
//                          tests' own
//
// A Windows program knows no drive variables: it sees the system's drives.
// So for each run under wine, WrappedRun points the prefix's drive C: at the
// tree (its dosdevices/c: link) and every other VORTELLA_DRIVE_<L> of the run
// at its directory; the working directory inside the tree is then wine's
// current directory on C:. Wine loads its own system from C:\windows and
// keeps its profiles in C:\users, so during the run, and only then, the tree
// holds links to the entries of the prefix's own C: ("windows", "users",
// ...). The drives of a prefix are shared by everything that runs in it, so a
// lock file in the prefix lets one run at a time use them; the links are put
// back when the run ends.
//
// Wine runs in the C.UTF-8 locale, so that names beyond ASCII in the tree
// and on the command line reach the program as they are (its code pages
// stay 1252 and 437).
//
// The clock: libfaketime reaches the Windows program too (wine reads the time
// through the C library), as long as the wine server was started without it
// (.ci/windows.sh starts a persistent one first) and file times are left
// real (NO_FAKE_STAT), or wine would take wine.inf for newer than the prefix
// and set the prefix up again, into the tree.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vortella::e2e {

// The program to run: VORTELLA_TEST_EXE or the one built with the tests.
std::string TestedProgram();

// Whether the program runs under a wrapper.
bool RunsWrapped();

// A text for the host's terminal (--help, --check), its lines ended in LF,
// as the tested program writes it: with CR LF under wine, as on Windows.
std::string WithTestedLineEnds(std::string_view text);

// Whether the program is built for another processor and runs under the
// emulator.
bool RunsEmulated();

// Rewrites a command that starts a program built with the tests (argv[0])
// to start it through the emulator; does nothing when it runs natively.
// The emulator is a program of the build machine: the libraries to preload
// (LD_PRELOAD, the target's libfaketime and shims) are handed to it for the
// program alone (-E), never loaded into the emulator itself. A command of
// the build machine (/bin/sh) that is given such a program as an argument
// gets a script in its place that starts it through the emulator with those
// libraries.
void ThroughEmulator(std::vector<std::string>& argv, std::vector<std::string>& env);

// Whether a wrapped run can be made as the unprivileged user.
bool WrappedRunsCanDropPrivileges();

// For the length of one run of the program in the tree at root: rewrites the
// run's arguments (argv[0] the program) and environment to go through the
// wrapper, and maps the drives. Does nothing when the program runs natively.
class WrappedRun {
 public:
  WrappedRun(const std::string& root, std::vector<std::string>& argv, std::vector<std::string>& env,
             bool unprivileged);
  ~WrappedRun();
  WrappedRun(const WrappedRun&) = delete;
  WrappedRun& operator=(const WrappedRun&) = delete;

 private:
  void Link(const std::string& link, const std::string& target);

  int lock_ = -1;
  std::vector<std::pair<std::string, std::string>> saved_links_;  // link, old target ("": none)
  std::vector<std::string> system_links_;  // wine's own C: entries, linked into the tree
};

}  // namespace vortella::e2e
