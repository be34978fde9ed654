// End-to-end: --help, -h, /? and --version answer on standard output and
// touch no file, whatever the directory holds; every other argument still
// means a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

// The help text in full, compared byte for byte, so any change to the program's wording, spacing
// or line breaks has to be made here as well. Lines end in a bare \n; the test passes the text
// through WithTestedLineEnds before comparing.
constexpr std::string_view kUsage =
    "Usage: vortella [:O] [/DROP=<path>]\n"
    "       vortella --check [:O] [/DROP=<path>]\n"
    "       vortella --help | -h | /?\n"
    "       vortella --version\n"
    "\n"
    "Keeps the last-callers bulletins of a bulletin-board system. Run after each\n"
    "call in the directory that holds VORTELLA.CFG, it reads the last caller's\n"
    "name from the board's file, skips the sysop's calls and a repeat of the\n"
    "newest entry, and puts the caller at the top of a plain and a colour\n"
    "bulletin.\n"
    "\n"
    "The bulletins are shown to later callers by the board, whose display acts on\n"
    "codes in them, so a new caller's name loses what it would act on: zero bytes\n"
    "are dropped, other control bytes and the @ of an @-code (@HANGUP@) become ?.\n"
    "Every other name is listed byte for byte.\n"
    "\n"
    "  :O               read LASTUSER.BBS, write VORTELLA.BBS and VORTELLA.GBS\n"
    "                   (without it: SYSINFO.BBS, VORTELLA.ASC and VORTELLA.ANS)\n"
    "  /DROP=<path>     take the caller's name from a drop file (DOOR32.SYS,\n"
    "                   DOOR.SYS, DORINFOx.DEF or CHAIN.TXT) instead\n"
    "  --check          show what a run with the other arguments would do, and do\n"
    "                   none of it: nothing is written, created, locked or logged;\n"
    "                   exit code 0 when the run would succeed, 1 when it would\n"
    "                   refuse, the error's number when it would stop with one\n"
    "  --help, -h, /?   show this text; no file is read or written\n"
    "  --version        show the version\n"
    "\n"
    "A run's exit code tells how it ended: 0 the call listed, the sysop greeted or\n"
    "a repeat refused; 1 a refusal; the error's number when it stops at one; 57\n"
    "when standard output cannot be written. A run that fails says why in one\n"
    "line on standard error, naming the file and the system's error.\n"
    "\n"
    "Files (DOS paths; VORTELLA.CFG names the directories):\n"
    "  VORTELLA.CFG     the configuration, in the current directory\n"
    "  SYSINFO.BBS      the caller, read in the BBS directory (LASTUSER.BBS with :O)\n"
    "  VORTELLA.ASC     the plain bulletin, which is also the stored list, in the\n"
    "                   output directory (VORTELLA.BBS with :O)\n"
    "  VORTELLA.ANS     the colour bulletin, in the output directory\n"
    "                   (VORTELLA.GBS with :O)\n"
    "  VORTELLA.LCK     the lock that takes the board's nodes in turn, in the\n"
    "                   output directory\n"
    "  \\TOLVERR.LOG     the error log, in the root of the current drive\n"
    "\n"
    "Drives (not on Windows, whose drives are the system's own):\n"
    "  VORTELLA_DRIVE_<L>=DIR   the host directory that is DOS drive L:\n"
    "                           (C: is / when VORTELLA_DRIVE_C is not set)\n"
    "\n"
    "The manual: man vortella (in the source tree: man -l docs/vortella.1; on\n"
    "Windows: VORTELLA.TXT, beside vortella.exe in the zip)\n";

constexpr std::string_view kVersion = "vortella 4.0\n";

// One command line and the answer it must give. expected is a view that owns no characters, so it
// has to point at text that outlives the test, as the constants above do.
struct AnswerCase {
  const char* name;
  std::vector<std::string> args;
  std::string_view expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswerCase. Without it a failure would print the struct's raw bytes instead of the case's name.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class E2eHelp : public ::testing::TestWithParam<AnswerCase> {};

// Run as root, so that nothing stands in the way of a file the program
// might create: in a directory without a configuration (where a run logs
// the missing file in the drive's root) and on a whole board (where a run
// writes the bulletins), the answer is all that happens.
TEST_P(E2eHelp, AnswersAndTouchesNoFile) {
  const AnswerCase& c = GetParam();
  DriveTree tree;
  tree.MakeDir("EMPTY");
  tree.WriteFile("BBS/VORTELLA.CFG", SmallBoard(20).Config());
  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "JOHN SAMPLE"));
  tree.MakeDir("BBS/TXT");
  // Taken once, after the set-up and before the first request. Both passes of the loop compare
  // with it, so a file left behind in the first still fails the second.
  const auto before = tree.Files();

  for (const char* directory : {"EMPTY", "BBS"}) {
    const RunResult run = tree.Run({.args = c.args, .working_dir = directory});
    EXPECT_EQ(run.Status(), "exit 0") << directory << ": " << run.err;
    EXPECT_TRUE(SameBytes(WithTestedLineEnds(c.expected), run.out)) << directory;
    // Exit code 0 and the right text would not reveal a stray warning, so standard error must be
    // empty too.
    EXPECT_EQ(run.err, "") << directory;
    EXPECT_TRUE(SameFiles(before, tree.Files())) << directory;
  }
}

// GoogleTest allows only letters, digits and underscores in these names, and each must be unique,
// hence slash_question_mark for /?. The last two rows fix the order of arguments: a request counts
// even after :O, and of two requests the earlier one is answered, so --version -h gives the
// version.
INSTANTIATE_TEST_SUITE_P(
    Arguments, E2eHelp,
    ::testing::Values(AnswerCase{"help", {"--help"}, kUsage}, AnswerCase{"h", {"-h"}, kUsage},
                      AnswerCase{"slash_question_mark", {"/?"}, kUsage},
                      AnswerCase{"version", {"--version"}, kVersion},
                      AnswerCase{"help_after_the_mode", {":O", "--help"}, kUsage},
                      AnswerCase{"first_request_counts", {"--version", "-h"}, kVersion}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// An answer that cannot be written is not reported as a success.
TEST(E2eHelpOutput, ThatCannotBeWrittenIsExitCode1) {
  DriveTree tree;
  for (const char* request : {"--help", "--version"}) {
    // /dev/full opens normally but fails each write with ENOSPC. With buffered output a text as
    // short as the version line may fail only when it is flushed, so the flush has to be checked
    // as well.
    const RunResult run = tree.Run({.args = {request}, .stdout_path = "/dev/full"});
    // The usage text promises 57 to a run whose output cannot be written; a request for help or
    // the version ends with 1 instead.
    EXPECT_EQ(run.Status(), "exit 1") << request << ": " << run.err;
    // The drive began empty and must stay so: the failure is not logged either.
    EXPECT_TRUE(SameFiles({}, tree.Files())) << request;
  }
}

// Near misses are ordinary arguments: the run goes ahead and records the
// caller.
TEST(E2eHelpArguments, NearMissesStillMeanARun) {
  // Each differs from a real request in one way: letter case, the leading character, a missing
  // dash or something added at the end.
  for (const char* argument : {"--HELP", "-H", "/H", "-?", "help", "--help=x", "-version"}) {
    // A fresh drive for each argument, because a run leaves bulletins behind. On a shared one the
    // second run would meet the same caller as its newest entry, and the old files could hide an
    // argument that was answered as help.
    DriveTree tree;
    tree.WriteFile("BBS/VORTELLA.CFG", SmallBoard(20).Config());
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "JOHN SAMPLE"));
    tree.MakeDir("BBS/TXT");

    const RunResult run = tree.Run({.args = {argument}, .working_dir = "BBS"});

    // Help also exits with 0, so this alone does not prove a run; the bulletins checked next do.
    EXPECT_EQ(run.Status(), "exit 0") << argument << ": " << run.err;
    EXPECT_TRUE(tree.Exists("BBS/TXT/VORTELLA.ANS")) << argument;
    // Exactly one entry is expected, as no earlier list existed. The board settings must match
    // those written to VORTELLA.CFG above.
    EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, SmallBoard(20), {Entry(kDefaultTime, "JOHN SAMPLE")}),
                          tree.ReadFile("BBS/TXT/VORTELLA.ASC")))
        << argument;
  }
}

}  // namespace
}  // namespace vortella::e2e
