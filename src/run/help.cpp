/*
 * Answers a request for the help or version text and then ends the process, so nothing after the
 * call runs in that case. The arguments are scanned in order, and the first match picks a fixed
 * text, which gets the host's line ends, is written to the host's output and decides the exit
 * code. Without a match control returns to the caller with nothing written. The line-end
 * conversion has no state and is also usable from outside.
 */
#include "run/help.h"

#include <string_view>

#include "platform/numbered_error.h"

namespace vortella {
namespace {

// Every line ends in LF: this text is for the host's terminal, not the board.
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

// The literals are joined at compile time, so VORTELLA_VERSION has to expand to a quoted string.
constexpr std::string_view kVersion = "vortella " VORTELLA_VERSION "\n";

// Both paths end in EndProcess, which must not come back: returning from a [[noreturn]] function
// is undefined behaviour, and the caller has no return after its calls.
[[noreturn]] void Answer(Host& host, std::string_view text) {
  try {
    host.WriteOutput(WithHostLineEnds(text));
  } catch (const NumberedError&) {
    // The number the error carries is dropped: any NumberedError while writing gives exit code 1.
    // Other exception types pass through to the caller.
    EndProcess(host, 1);
  }
  EndProcess(host, 0);
}

}  // namespace

// Expects text whose lines end in a bare LF. Only LF is replaced and a CR before it is kept, so
// text already ending in CR LF would gain a second CR on a CR LF host. There, "a\nb\n" grows from
// 4 bytes to 6.
std::string WithHostLineEnds(std::string_view text) {
  if (kHostLineEnd == "\n") return std::string(text);
  std::string ended;
  for (char c : text) {
    if (c == '\n') {
      ended.append(kHostLineEnd);
    } else {
      ended += c;
    }
  }
  return ended;
}

// The first match wins, wherever it stands: "--version --help" shows the version, and ":O -h"
// shows the help.
void AnswerHelpOrVersion(Host& host, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // The comparison is exact and case-sensitive, so "--HELP" is passed over. Answer does not
    // return, so neither an else nor a break is needed.
    if (argument == "--help" || argument == "-h" || argument == "/?") Answer(host, kUsage);
    if (argument == "--version") Answer(host, kVersion);
  }
}

}  // namespace vortella
