// End-to-end: how a run ends, told to a script and to the sysop's log. For
// each way a run stops (a file missing or refused at each step, a numbered
// error of the host, each refusal, a console that cannot be written) the
// exit status and the whole line on standard error, which names the file
// as the run names it and as the host's path, what could not be done and
// the system's own text; the screen, the bulletins and \TOLVERR.LOG as
// they always were. A run that succeeds writes nothing on standard error.
// Under wine the system's texts are Windows' (FormatMessage).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "e2e/windows_board.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

using Files = std::map<std::string, std::string>;

constexpr char kCaller[] = "DARO DIRA";
const std::vector<std::string> kStored = {"03-14-1996 21:02:44 RURAD RODA", "03-13-1996 18:05:33 JOHN DOE"};
constexpr char kPlain[] = "BBS/TXT/VORTELLA.ASC";
constexpr char kColour[] = "BBS/TXT/VORTELLA.ANS";
constexpr char kDoor32[] = "BBS/NODE1/DOOR32.SYS";
constexpr char kDropDoor32[] = "/DROP=C:\\BBS\\NODE1\\DOOR32.SYS";

// A host path as the program shows it: under the drive variable on Linux;
// under wine the tree is drive C:, upper-cased, with backslashes.
std::string ShownHostPath(const DriveTree& tree, std::string_view relative) {
  if (!RunsWrapped()) return tree.HostPath(relative);
  std::string path = "C:\\";
  for (char c : relative) path += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

// The system's text for an error, by its errno's name on Linux and its
// Windows error code under wine (wine's own texts).
struct SystemError {
  int posix;
  int windows;
};

std::string SystemText(SystemError error) {
  if (!RunsWrapped()) return std::strerror(error.posix);
  static const std::map<int, std::string> kWineTexts = {
      {2, "File not found"}, {3, "Path not found"}, {5, "Access denied"}, {32, "Sharing violation"},
      {33, "Lock violation"}, {112, "Disk full"}};
  return kWineTexts.at(error.windows);
}

// The expected line: {relative path} becomes its host path, <N> the text
// of systems[N]. Under wine a DOS path is often its own host path.
std::string Expected(const DriveTree& tree, std::string_view line, const std::vector<SystemError>& systems) {
  std::string text = "vortella: ";
  for (std::size_t at = 0; at < line.size();) {
    const char open = line[at];
    const std::size_t close = line.find(open == '{' ? '}' : '>', at);
    if ((open != '{' && open != '<') || close == std::string_view::npos) {
      text += line[at++];
      continue;
    }
    const std::string_view inside = line.substr(at + 1, close - at - 1);
    at = close + 1;
    if (open == '<') {
      text += SystemText(systems.at(std::stoul(std::string(inside))));
      continue;
    }
    // "FILE ({FILE})", a file the host names as the run does, is told once.
    const std::string shown = ShownHostPath(tree, inside);
    if (text.ends_with(shown + " (") && line.substr(at).starts_with(')')) {
      text.resize(text.size() - 2);
      ++at;
    } else {
      text += shown;
    }
  }
  return WithTestedLineEnds(text + "\n");
}

// Standard error without what the loader says of a preloaded library that
// does not fit a helper process of wine's.
std::string ProgramsError(std::string_view err) {
  std::string kept;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string_view::npos ? err.size() : end + 1;
    if (!err.substr(at, end - at).starts_with("ERROR: ld.so: ")) kept.append(err.substr(at, end - at));
    at = end;
  }
  return kept;
}

void StoredBoard(const DriveTree& tree) {
  SetUpBoard(tree, Board{}, Mode::kSysInfo, HostRecord(Mode::kSysInfo, kCaller));
  tree.WriteFile(kPlain, PlainBulletin(Mode::kSysInfo, Board{}, kStored));
  tree.WriteFile(kColour, ColourBulletin(Mode::kSysInfo, Board{}, kStored));
}

void BoardWith(const DriveTree& tree, const Board& board) {
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, kCaller));
}

void DropBoard(const DriveTree& tree, std::string_view drop_file) {
  StoredBoard(tree);
  tree.WriteFile(kDoor32, drop_file);
}

// The tree after the run: the log with its group of lines for the error.
Files Logged(Files files, int number, std::string_view notice = "") {
  files["TOLVERR.LOG"] += std::string(notice) + ErrorLogEntry("03-14-1996", "22:17:05", number);
  return files;
}

Files Unchanged(Files files) { return files; }

// The list of a run that records its call over kStored.
std::vector<std::string> NewList() {
  std::vector<std::string> list = {Entry(kDefaultTime, kCaller)};
  list.insert(list.end(), kStored.begin(), kStored.end());
  return list;
}

// The tree after a run that listed the call on a console it could not write.
Files ListedAndLogged57(Files files) { return Logged(WithBulletins(files, Mode::kSysInfo, Board{}, NewList()), 57); }

struct StopCase {
  const char* name = "";
  std::function<void(const DriveTree&)> set_up = {};
  std::vector<std::string> args = {};
  int status = 0;
  std::string line = {};  // {relative path}, <index into systems>
  std::vector<SystemError> systems = {};
  std::string out = {};   // standard output
  std::function<Files(Files)> after = {};  // the tree after the run, from the tree before
  bool unprivileged = false;
  bool posix_only = false;
  std::vector<std::string> extra_env = {};
  std::string stdout_path = {};  // as in RunOptions; "" captures it
  // VORTELLA_SHIM_FAIL for the system-call shim: of the POSIX host's
  // (platform/syscall_shim.cpp) or, with windows_shim, of the Windows
  // host's (the program linked with platform/system_call_shim_win32.cpp).
  std::string shim = {};
  bool windows_shim = false;
  int timeout_ms = 5000;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class E2eStopLine : public ::testing::TestWithParam<StopCase> {};

TEST_P(E2eStopLine, TellsTheStatusAndOneLineNamingTheFileAndTheSystemsError) {
  const StopCase& c = GetParam();
  if ((c.posix_only || (!c.shim.empty() && !c.windows_shim)) && RunsWrapped()) GTEST_SKIP() << "the POSIX host";
  if (c.windows_shim && Setting("VORTELLA_TEST_SHIMMED_EXE").empty()) GTEST_SKIP() << "the Windows host's shim";
  if (c.unprivileged && !CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  c.set_up(tree);
  const Files expected = c.after(tree.Files());

  std::vector<std::string> env = c.extra_env;
  if (!c.shim.empty()) env.push_back("VORTELLA_SHIM_FAIL=" + c.shim);
  const RunResult run = tree.Run({.program = c.windows_shim ? Setting("VORTELLA_TEST_SHIMMED_EXE") : "",
                                  .args = c.args,
                                  .working_dir = kBoardDir,
                                  .stdout_path = c.stdout_path,
                                  .unprivileged = c.unprivileged,
                                  .extra_env = env,
                                  .preload = c.shim.empty() || c.windows_shim ? std::vector<std::string>{}
                                                                              : std::vector<std::string>{VORTELLA_SHIM},
                                  .timeout_ms = c.timeout_ms});

  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.status)) << run.err;
  EXPECT_TRUE(SameBytes(Expected(tree, c.line, c.systems), ProgramsError(run.err)));
  if (c.stdout_path.empty()) {
    EXPECT_TRUE(SameBytes(c.out, run.out));
  }
  EXPECT_TRUE(SameFiles(expected, tree.Files()));
}

const std::string kColourCheck =
    "INVALID COLOR!  1 TO 7 ARE VALID\r\nex. 123 is valid  ex. 129 is invalid because of the 9\r\n";
constexpr SystemError kMissing{ENOENT, 2};
constexpr SystemError kRefused{EACCES, 5};

INSTANTIATE_TEST_SUITE_P(
    Stops, E2eStopLine,
    ::testing::Values(
        // ---- The configuration ----
        StopCase{"configuration_missing", [](const DriveTree& tree) { tree.MakeDir(kBoardDir); }, {}, 53,
                 "ERROR # 53: VORTELLA.CFG ({BBS/VORTELLA.CFG}): cannot be opened: <0>", {kMissing},
                 std::string(kBanner) + std::string(kConfigMissingScreen),
                 [](Files files) {
                   files["TOLVERR.LOG"] = kConfigMissingLog;
                   return files;
                 }},
        StopCase{"configuration_unreadable",
                 [](const DriveTree& tree) { tree.WriteFile("BBS/VORTELLA.CFG", Board{}.Config(), 0200); }, {}, 75,
                 "ERROR # 75: VORTELLA.CFG ({BBS/VORTELLA.CFG}): cannot be opened: <0>", {kRefused},
                 std::string(kBanner) + ScreenErrorLine(75), [](Files files) { return Logged(files, 75); }, true,
                 true},
        StopCase{"configuration_cut_short",
                 [](const DriveTree& tree) { tree.WriteFile("BBS/VORTELLA.CFG", ConfigText({"1", "THE SYSOP"})); },
                 {}, 62, "ERROR # 62: VORTELLA.CFG ({BBS/VORTELLA.CFG}): line 3 cannot be read: Input past end of file",
                 {}, std::string(kBanner) + ScreenErrorLine(62), [](Files files) { return Logged(files, 62); }},
        StopCase{"empty_directory_line", [](const DriveTree& tree) { BoardWith(tree, Board{.bbs_dir = ""}); }, {}, 5,
                 "ERROR # 5: VORTELLA.CFG ({BBS/VORTELLA.CFG}): line 3: Illegal function call", {},
                 std::string(kBanner) + ScreenErrorLine(5), [](Files files) { return Logged(files, 5); }},
        StopCase{"type_mark_in_the_sysop_count",
                 [](const DriveTree& tree) { tree.WriteFile("BBS/VORTELLA.CFG", ConfigText({"%"})); }, {}, 13,
                 "ERROR # 13: VORTELLA.CFG ({BBS/VORTELLA.CFG}): line 1: Type mismatch", {},
                 std::string(kBanner) + ScreenErrorLine(13), [](Files files) { return Logged(files, 13); }},
        StopCase{"invalid_colour", [](const DriveTree& tree) { BoardWith(tree, Board{.colours = "129"}); }, {}, 1,
                 "VORTELLA.CFG ({BBS/VORTELLA.CFG}): line 6: INVALID COLOR!  1 TO 7 ARE VALID; "
                 "ex. 123 is valid  ex. 129 is invalid because of the 9",
                 {}, std::string(kBanner) + kColourCheck, Unchanged},
        StopCase{"list_length_refused", [](const DriveTree& tree) { BoardWith(tree, Board{.list_length = "51"}); },
                 {}, 1,
                 "VORTELLA.CFG ({BBS/VORTELLA.CFG}): line 7: Number of names for the list must be between 1 and 50",
                 {}, std::string(kBanner) + "Number of names for the list must be between 1 and 50\r\n", Unchanged},
        // ---- The caller ----
        StopCase{"no_caller_name",
                 [](const DriveTree& tree) { SetUpBoard(tree, Board{}, Mode::kSysInfo, ""); }, {}, 1,
                 "C:\\BBS\\SYSINFO.BBS ({BBS/SYSINFO.BBS}): SYSINFO.BBS File Not Found in BBS Directory", {},
                 CallerStepOutput() + "SYSINFO.BBS File Not Found in BBS Directory\r\n", Unchanged},
        // A configuration saved in UTF-8: the directory's name is found
        // in that form, and so is the file the refusal names.
        StopCase{"no_caller_name_in_a_directory_beyond_ascii",
                 [](const DriveTree& tree) {
                   tree.WriteFile("BBS/VORTELLA.CFG", Board{.bbs_dir = "C:\\BBS\\N\xc3\x96" "DE"}.Config());
                   tree.WriteFile("BBS/N\xc3\x96" "DE/SYSINFO.BBS", "");
                   tree.MakeDir(kOutputDir);
                 },
                 {}, 1,
                 "C:\\BBS\\N\\xc3\\x96DE\\SYSINFO.BBS ({BBS/N\xc3\x96" "DE/SYSINFO.BBS}): SYSINFO.BBS File Not Found "
                 "in BBS Directory",
                 {}, CallerStepOutput() + "SYSINFO.BBS File Not Found in BBS Directory\r\n", Unchanged},
        StopCase{"bbs_directory_missing",
                 [](const DriveTree& tree) {
                   tree.WriteFile("BBS/VORTELLA.CFG", Board{.bbs_dir = "C:\\GONE"}.Config());
                   tree.MakeDir(kOutputDir);
                 },
                 {}, 76, "ERROR # 76: C:\\GONE\\SYSINFO.BBS ({GONE/SYSINFO.BBS}): its directory cannot be reached: <0>",
                 {{ENOENT, 2}}, CallerStepOutput() + "PATH Not Found\r\n" + ScreenErrorLine(76),
                 [](Files files) { return Logged(files, 76, "PATH Not Found\r\n"); }},
        StopCase{"drop_file_missing",
                 [](const DriveTree& tree) {
                   StoredBoard(tree);
                   tree.MakeDir("BBS/NODE1");
                 },
                 {kDropDoor32}, 53,
                 "ERROR # 53: C:\\BBS\\NODE1\\DOOR32.SYS ({BBS/NODE1/DOOR32.SYS}): cannot be opened: <0>", {kMissing},
                 CallerStepOutput() + "FILE Not Found\r\n" + ScreenErrorLine(53),
                 [](Files files) { return Logged(files, 53, "FILE Not Found\r\n"); }},
        StopCase{"drop_file_without_a_name",
                 [](const DriveTree& tree) { DropBoard(tree, "2\r\n1234\r\n38400\r\nSAMPLE BOARD 2.1\r\n7\r\n"); },
                 {kDropDoor32}, 1, "C:\\BBS\\NODE1\\DOOR32.SYS ({BBS/NODE1/DOOR32.SYS}): No caller name in DOOR32.SYS",
                 {}, CallerStepOutput() + "No caller name in DOOR32.SYS\r\n", Unchanged},
        StopCase{"drop_file_of_no_known_kind", [](const DriveTree& tree) { DropBoard(tree, ""); },
                 {"/DROP=C:\\BBS\\NODE1\\DOOR33.SYS"}, 1,
                 "C:\\BBS\\NODE1\\DOOR33.SYS ({BBS/NODE1/DOOR33.SYS}): Unknown drop file DOOR33.SYS; "
                 "Known drop files: DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, CHAIN.TXT",
                 {},
                 CallerStepOutput() +
                     "Unknown drop file DOOR33.SYS\r\nKnown drop files: DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, CHAIN.TXT\r\n",
                 Unchanged},
        StopCase{"second_drop_file", [](const DriveTree& tree) { DropBoard(tree, ""); },
                 {kDropDoor32, "/DROP=C:\\BBS\\NODE1\\DOOR.SYS"}, 1, "Only one /DROP= may be given", {},
                 CallerStepOutput() + "Only one /DROP= may be given\r\n", Unchanged},
        // ---- The output directory ----
        StopCase{"output_directory_missing",
                 [](const DriveTree& tree) {
                   SetUpBoard(tree, Board{.output_dir = "C:\\BBS\\GONE"}, Mode::kSysInfo,
                              HostRecord(Mode::kSysInfo, kCaller));
                 },
                 {}, 76,
                 "ERROR # 76: C:\\BBS\\GONE\\VORTELLA.LCK ({BBS/GONE/VORTELLA.LCK}): its directory cannot be reached: <0>",
                 {{ENOENT, 2}}, CallerStepOutput() + "PATH Not Found\r\n" + ScreenErrorLine(76),
                 [](Files files) { return Logged(files, 76, "PATH Not Found\r\n"); }},
        // A byte of code page 437 and a control byte in the configuration's
        // path, and the host's path that is not UTF-8 either: each as \xNN,
        // and the line one line.
        StopCase{"output_directory_named_beyond_ascii",
                 [](const DriveTree& tree) { BoardWith(tree, Board{.output_dir = "C:\\BBS\\N\x99" "DE\x01"}); }, {},
                 76,
                 "ERROR # 76: C:\\BBS\\N\\x99DE\\x01\\VORTELLA.LCK ({BBS}/N\\x99DE\\x01/VORTELLA.LCK): its "
                 "directory cannot be reached: <0>",
                 {{ENOENT, 0}}, CallerStepOutput() + "PATH Not Found\r\n" + ScreenErrorLine(76),
                 [](Files files) { return Logged(files, 76, "PATH Not Found\r\n"); }, false, true},
        StopCase{"output_directory_on_a_drive_not_mapped",
                 [](const DriveTree& tree) { BoardWith(tree, Board{.output_dir = "Q:\\TXT"}); }, {}, 76,
                 "ERROR # 76: Q:\\TXT\\VORTELLA.LCK: is on a drive that is not mapped: Path not found", {},
                 CallerStepOutput() + "PATH Not Found\r\n" + ScreenErrorLine(76),
                 [](Files files) { return Logged(files, 76, "PATH Not Found\r\n"); }, false, true},
        StopCase{"output_directory_read_only",
                 [](const DriveTree& tree) {
                   BoardWith(tree, Board{});
                   tree.Chmod(kOutputDir, 0555);
                 },
                 {}, 75, "ERROR # 75: C:\\BBS\\TXT\\VORTELLA.LCK ({BBS/TXT/VORTELLA.LCK}): cannot be locked: <0>",
                 {kRefused}, CallerStepOutput() + ScreenErrorLine(75), [](Files files) { return Logged(files, 75); },
                 true, true},
        StopCase{"stored_list_cut_short",
                 [](const DriveTree& tree) {
                   StoredBoard(tree);
                   tree.WriteFile(kPlain, "");
                 },
                 {}, 62, "ERROR # 62: C:\\BBS\\TXT\\VORTELLA.ASC ({BBS/TXT/VORTELLA.ASC}): cannot be read: Input past end of file",
                 {}, CallerStepOutput() + ScreenErrorLine(62),
                 [](Files files) { return Logged(WithLock(files), 62); }},
        StopCase{"colour_bulletin_read_only",
                 [](const DriveTree& tree) {
                   StoredBoard(tree);
                   tree.Chmod(kColour, 0444);
                 },
                 {}, 75, "ERROR # 75: C:\\BBS\\TXT\\VORTELLA.ANS ({BBS/TXT/VORTELLA.ANS}): cannot be replaced: <0>",
                 {kRefused}, RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(75),
                 [](Files files) {
                   files = WithLock(files);
                   files[kPlain] = PlainBulletin(Mode::kSysInfo, Board{}, NewList());
                   return Logged(files, 75);
                 },
                 true, true},
        // ---- The error log and the console ----
        StopCase{"error_log_read_only",
                 [](const DriveTree& tree) {
                   tree.MakeDir(kBoardDir);
                   tree.WriteFile("TOLVERR.LOG", "EARLIER\r\n", 0444);
                 },
                 {}, 53,
                 "ERROR # 53: VORTELLA.CFG ({BBS/VORTELLA.CFG}): cannot be opened: <0>; reporting it met ERROR # 75: "
                 "\\TOLVERR.LOG ({TOLVERR.LOG}): cannot be opened for appending: <1>",
                 {kMissing, kRefused},
                 std::string(kBanner) + "\r\nPath/File access error in line 40 of module VORTELLA at address 1000:0280\r\n",
                 Unchanged, true, true},
        StopCase{"console_on_a_full_device", StoredBoard, {}, 57,
                 "ERROR # 57: standard output cannot be written: <0>", {{ENOSPC, 112}}, "",
                 ListedAndLogged57,
                 false, true, {}, "/dev/full"},
        StopCase{"console_a_pipe_without_a_reader", StoredBoard, {}, 57,
                 "ERROR # 57: standard output cannot be written: <0>", {{EPIPE, 0}}, "",
                 ListedAndLogged57,
                 false, true, {}, kClosedPipe}),
    [](const auto& info) { return std::string(info.param.name); });

// The tree after a run that replaced the plain bulletin but not the colour
// one, and logged the error.
Files PlainReplaced(Files files, int number) {
  files = WithLock(files);
  files[kPlain] = PlainBulletin(Mode::kSysInfo, Board{}, NewList());
  return Logged(files, number);
}

// Numbered errors the hosts raise from the system's own errors, made with
// the system-call shims.
INSTANTIATE_TEST_SUITE_P(
    HostErrors, E2eStopLine,
    ::testing::Values(
        StopCase{.name = "store_unreadable_device",
                 .set_up = StoredBoard,
                 .status = 57,
                 .line = "ERROR # 57: C:\\BBS\\TXT\\VORTELLA.ASC ({BBS/TXT/VORTELLA.ASC}): cannot be read: <0>",
                 .systems = {{EIO, 0}},
                 .out = CallerStepOutput() + ScreenErrorLine(57),
                 .after = [](Files files) { return Logged(WithLock(files), 57); },
                 .shim = "read:/BBS/TXT/VORTELLA.ASC:EIO"},
        StopCase{.name = "store_without_a_free_handle",
                 .set_up = StoredBoard,
                 .status = 67,
                 .line = "ERROR # 67: C:\\BBS\\TXT\\VORTELLA.ASC ({BBS/TXT/VORTELLA.ASC}): cannot be opened: <0>",
                 .systems = {{EMFILE, 0}},
                 .out = CallerStepOutput() + ScreenErrorLine(67),
                 .after = [](Files files) { return Logged(WithLock(files), 67); },
                 .shim = "open:/BBS/TXT/VORTELLA.ASC:EMFILE"},
        StopCase{.name = "plain_bulletin_on_a_full_disk",
                 .set_up = StoredBoard,
                 .status = 61,
                 .line = "ERROR # 61: C:\\BBS\\TXT\\VORTELLA.ASC ({BBS/TXT/VORTELLA.ASC}): cannot be replaced: <0>",
                 .systems = {{ENOSPC, 0}},
                 .out = RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(61),
                 .after = [](Files files) { return Logged(WithLock(files), 61); },
                 .shim = "fsync:#unnamed-*:ENOSPC"},
        StopCase{.name = "colour_bulletin_not_to_be_renamed",
                 .set_up = StoredBoard,
                 .status = 75,
                 .line = "ERROR # 75: C:\\BBS\\TXT\\VORTELLA.ANS ({BBS/TXT/VORTELLA.ANS}): cannot be replaced: <0>",
                 .systems = {{EPERM, 0}},
                 .out = RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(75),
                 .after = [](Files files) { return PlainReplaced(files, 75); },
                 .shim = "rename:/VORTELLA.ANS:EPERM"},
        StopCase{.name = "node_lock_held_past_the_wait",
                 .set_up = StoredBoard,
                 .status = 70,
                 .line = "ERROR # 70: C:\\BBS\\TXT\\VORTELLA.LCK ({BBS/TXT/VORTELLA.LCK}): "
                         "is held by another run past the wait: <0>",
                 .systems = {{EWOULDBLOCK, 0}},
                 .out = CallerStepOutput() + ScreenErrorLine(70),
                 .after = [](Files files) { return Logged(WithLock(files), 70); },
                 .shim = "fcntl:/VORTELLA.LCK:EAGAIN",
                 .timeout_ms = 20000},
        StopCase{.name = "error_log_not_made_durable",
                 .set_up =
                     [](const DriveTree& tree) {
                       StoredBoard(tree);
                       tree.WriteFile(kPlain, "");
                     },
                 .status = 62,
                 .line = "ERROR # 62: C:\\BBS\\TXT\\VORTELLA.ASC ({BBS/TXT/VORTELLA.ASC}): cannot be read: Input "
                         "past end of file; reporting it met ERROR # 57: \\TOLVERR.LOG ({TOLVERR.LOG}): cannot be "
                         "written: <0>",
                 .systems = {{EIO, 0}},
                 .out = CallerStepOutput() + ScreenErrorLine(62) +
                        "\r\nDevice I/O error in line 110 of module VORTELLA at address 1000:06E0\r\n",
                 // The lines reached the log; only their durability failed.
                 .after = [](Files files) { return Logged(WithLock(files), 62); },
                 .shim = "fsync:/TOLVERR.LOG:EIO"},
        StopCase{.name = "windows_store_refused",
                 .set_up = StoredBoard,
                 .status = 75,
                 .line = "ERROR # 75: C:\\BBS\\TXT\\VORTELLA.ASC ({BBS/TXT/VORTELLA.ASC}): cannot be opened: <0>",
                 .systems = {{0, 5}},
                 .out = CallerStepOutput() + ScreenErrorLine(75),
                 .after = [](Files files) { return Logged(WithLock(files), 75); },
                 .shim = "open:\\VORTELLA.ASC:5",
                 .windows_shim = true},
        StopCase{.name = "windows_colour_bulletin_on_a_full_disk",
                 .set_up = StoredBoard,
                 .status = 61,
                 .line = "ERROR # 61: C:\\BBS\\TXT\\VORTELLA.ANS ({BBS/TXT/VORTELLA.ANS}): cannot be written: <0>",
                 .systems = {{0, 112}},
                 .out = RecordedOutput(Entry(kDefaultTime, kCaller)) + ScreenErrorLine(61),
                 .after = [](Files files) { return PlainReplaced(files, 61); },
                 .shim = "write:\\.VORTELLA.ANS.vortella-new:112",
                 .windows_shim = true},
        StopCase{.name = "windows_node_lock_held_past_the_wait",
                 .set_up = StoredBoard,
                 .status = 70,
                 .line = "ERROR # 70: C:\\BBS\\TXT\\VORTELLA.LCK ({BBS/TXT/VORTELLA.LCK}): "
                         "is held by another run past the wait: <0>",
                 .systems = {{0, 32}},
                 .out = CallerStepOutput() + ScreenErrorLine(70),
                 .after = [](Files files) { return Logged(files, 70); },
                 .shim = "open:\\VORTELLA.LCK:32",
                 .windows_shim = true,
                 .timeout_ms = 30000}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that lists the call, greets the sysop or refuses a repeat says
// nothing on standard error.
TEST(E2eStopLine, NoneForARunThatSucceeds) {
  for (const char* caller : {kCaller, "THE SYSOP", "RURAD RODA"}) {
    SCOPED_TRACE(caller);
    DriveTree tree;
    StoredBoard(tree);
    tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, caller));
    const RunResult run = tree.Run({.working_dir = kBoardDir});
    EXPECT_EQ(run.Status(), "exit 0") << run.err;
    EXPECT_EQ(ProgramsError(run.err), "");
  }
}

// A standard error that takes nothing (the reader of a board's event log
// that has hung) holds up the run that stops only once it has let the node
// lock go: another node's run meanwhile lists its call. Standard error is a
// FIFO filled beforehand, its reading end held and not read until the
// other run has ended.
TEST(E2eStopLine, WaitsForStandardErrorOnlyOnceTheNodeLockIsLetGo) {
  if (RunsWrapped()) GTEST_SKIP() << "the POSIX host";
  if (RunsEmulated()) GTEST_SKIP() << "the shell that points standard error at the pipe is the build machine's";
  DriveTree tree;
  StoredBoard(tree);
  TempDir pipes;
  const std::string fifo = pipes.path() + "/stderr";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0) << std::strerror(errno);
  const std::string filler(4096, '#');
  while (::write(held, filler.data(), filler.size()) > 0) {
  }
  while (::write(held, "#", 1) == 1) {
  }

  std::atomic<bool> stalled_ended = false;
  RunResult stalled;
  std::thread first([&] {
    stalled = tree.Run({.program = "/bin/sh",
                        .args = {"-c", "exec \"$0\" 2> \"$1\"", TestedProgram(), fifo},
                        .working_dir = kBoardDir,
                        .extra_env = {"VORTELLA_SHIM_FAIL=rename:/VORTELLA.ANS:EPERM"},
                        .preload = {VORTELLA_SHIM},
                        .timeout_ms = 60000});
    stalled_ended = true;
  });
  // The stalled run has logged its error, under the lock.
  for (int waited = 0; waited < 1000 && !tree.Exists("TOLVERR.LOG"); ++waited) ::usleep(10 * 1000);
  EXPECT_TRUE(tree.Exists("TOLVERR.LOG"));

  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, "NEXT CALLER"));
  const RunResult next = tree.Run({.working_dir = kBoardDir});
  EXPECT_FALSE(stalled_ended) << "the other run waited for the stalled one";
  EXPECT_EQ(next.Status(), "exit 0") << next.err;
  EXPECT_TRUE(tree.ReadFile(kPlain).find("NEXT CALLER") != std::string::npos);

  // Read at last, standard error takes the stalled run's line.
  std::string read;
  for (;;) {
    pollfd readable{held, POLLIN, 0};
    const bool ended = stalled_ended;
    if (::poll(&readable, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(held, buffer, sizeof buffer);
      if (got > 0) read.append(buffer, static_cast<std::size_t>(got));
    } else if (ended) {
      break;
    }
  }
  first.join();
  ::close(held);
  EXPECT_EQ(stalled.Status(), "exit 75") << stalled.err;
  const std::string line = Expected(
      tree, "ERROR # 75: C:\\BBS\\TXT\\VORTELLA.ANS ({BBS/TXT/VORTELLA.ANS}): cannot be replaced: <0>", {{EPERM, 0}});
  EXPECT_TRUE(read.ends_with(line)) << Escaped(read.substr(read.size() - std::min<std::size_t>(read.size(), 200)));
}

}  // namespace
}  // namespace vortella::e2e
