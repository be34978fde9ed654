// End-to-end: --check on boards that work and on boards broken in each way
// a run refuses. Each check's whole report and exit code are compared, the
// tree must be byte for byte as it was (no VORTELLA.LCK, no \TOLVERR.LOG,
// no SYSINFO.BBS made), and then a real run of the same board must end as
// the check said: with the message lines it showed, the same exit status,
// a line on standard error only where it does not succeed, and with an
// error log exactly where it named an error. Set-ups that need root (a
// sticky directory shared with another user, chattr attributes) are skipped
// without it, or where the file system refuses them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

// The host path the program gives a place in the tree: under the drive
// variable on Linux; on Windows the tree is drive C: and paths are
// upper-cased with backslashes.
std::string HostOf(const DriveTree& tree, std::string_view relative) {
  if (!RunsWrapped()) return tree.HostPath(relative);
  std::string path = "C:\\";
  for (char c : relative) path += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

// The host path as a report shows it: every byte beyond ASCII as \xNN.
std::string ShownHostOf(const DriveTree& tree, std::string_view relative) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (char c : HostOf(tree, relative)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      shown += c;
    } else {
      shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xf]);
    }
  }
  return shown;
}

// The report with each {relative path} replaced by its host path.
std::string InTree(const DriveTree& tree, std::string_view report) {
  std::string text;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t open = report.find('{', at);
    if (open == std::string_view::npos) {
      text.append(report.substr(at));
      break;
    }
    const std::size_t close = report.find('}', open);
    text.append(report.substr(at, open - at)).append(ShownHostOf(tree, report.substr(open + 1, close - open - 1)));
    at = close + 1;
  }
  return WithTestedLineEnds(text);
}

// The message lines a report says a run shows, as the run writes them.
std::string ShownByARun(std::string_view report) {
  std::size_t at = report.rfind("\nA run would ");
  if (at == std::string_view::npos) return "";
  at = report.find('\n', at + 1);
  std::string lines;
  while (at != std::string_view::npos && report.substr(at + 1, 2) == "  ") {
    const std::size_t end = report.find('\n', at + 1);
    lines.append(report.substr(at + 3, end - at - 3)).append("\r\n");
    at = end;
  }
  return lines;
}

// The entry a run lists the caller of the report with: the name as the
// report quotes it listed, each \xNN its byte again; empty where the
// report tells no name.
std::string ListedEntry(std::string_view report) {
  const std::size_t listed = report.find("  listed as: \"");
  const std::size_t read = report.find("  name: \"");
  if (listed == std::string_view::npos && read == std::string_view::npos) return "";
  const std::size_t start = listed != std::string_view::npos ? listed + 14 : read + 9;
  const std::string_view quoted = report.substr(start, report.find("\" (", start) - start);
  std::string name;
  for (std::size_t at = 0; at < quoted.size(); ++at) {
    const bool escaped = quoted.substr(at, 2) == "\\x";
    name += escaped ? static_cast<char>(std::stoi(std::string(quoted.substr(at + 2, 2)), nullptr, 16)) : quoted[at];
    if (escaped) at += 3;
  }
  return Stamp(kDefaultTime) + " " + name;
}

// How a run's console output ends where the report says it succeeds: the
// greeting, the notice of a repeat, or the echo of the entry it lists.
std::string SuccessfulEnd(std::string_view report) {
  if (report.find("\nA run would greet the sysop") != std::string_view::npos) return " from Tolv Brasker!\r\n \r\n";
  if (report.find("\nA run would refuse a repeat") != std::string_view::npos) {
    return " Was the previous Caller and won't be added again";
  }
  return ListedEntry(report) + "\r\n";
}

// Whether the report says a run puts the call in the plain bulletin, the
// store: listed, a new list started, or stored before a later step stops.
bool StoresTheCall(std::string_view report) {
  for (std::string_view told : {"\nA run would list ", "\nA run would start a new list ",
                                "(the call already stored in the plain bulletin)"}) {
    if (report.find(told) != std::string_view::npos) return true;
  }
  return false;
}

// The plain bulletin's place in the tree, as the expected report gives it
// ("{relative path}"); empty where the report names none.
std::string PlainBulletinOf(std::string_view expected) {
  const std::size_t line = expected.find("  stored list, the plain bulletin \"");
  if (line == std::string_view::npos) return "";
  const std::size_t open = expected.find("-> {", line);
  if (open == std::string_view::npos || open > expected.find('\n', line)) return "";
  return std::string(expected.substr(open + 4, expected.find('}', open) - open - 4));
}

constexpr std::string_view kTitle =
    "vortella --check: what a run would do here (nothing is written, created, locked or logged)\n";

// The board of board.h: VORTELLA.CFG and the host record in C:\BBS, the
// bulletins in C:\BBS\TXT.
constexpr std::string_view kBoardConfiguration = R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: 1 ("1" as written)
  line 2, sysop name 1: "THE SYSOP"
  line 3, BBS directory: "C:\BBS\" -> {BBS}: a directory; files can be created in it
  line 4, output directory: "C:\BBS\TXT\" -> {BBS/TXT}: a directory; files can be created in it
  line 5, system name: "THE ARK"
  line 6, colours: header 31 red, entries 32 green, footer 33 yellow
  line 7, list length: 20
)";

constexpr std::string_view kSysInfoCaller = R"(
Caller: the SYSINFO.BBS record "C:\BBS\SYSINFO.BBS" -> {BBS/SYSINFO.BBS}: a file
)";

constexpr std::string_view kFirstRunFiles = R"(
Output directory "C:\BBS\TXT\":
  node lock "VORTELLA.LCK" -> {BBS/TXT/VORTELLA.LCK}: not there; a run makes it
  stored list, the plain bulletin "VORTELLA.ASC" -> {BBS/TXT/VORTELLA.ASC}: not there; a first run starts a new list
  colour bulletin "VORTELLA.ANS" -> {BBS/TXT/VORTELLA.ANS}: not there; a run makes it
)";

// With :O.
constexpr std::string_view kLastUserFirstRunFiles = R"(
Output directory "C:\BBS\TXT\":
  node lock "VORTELLA.LCK" -> {BBS/TXT/VORTELLA.LCK}: not there; a run makes it
  stored list, the plain bulletin "VORTELLA.BBS" -> {BBS/TXT/VORTELLA.BBS}: not there; a first run starts a new list
  colour bulletin "VORTELLA.GBS" -> {BBS/TXT/VORTELLA.GBS}: not there; a run makes it
)";

// After earlier runs: the lock, the stored list as the state tells it, and
// the colour bulletin.
std::string FilesAfterRuns(std::string_view list_state, std::string_view colour_state = "a file that may be written") {
  std::string files = R"(
Output directory "C:\BBS\TXT\":
  node lock "VORTELLA.LCK" -> {BBS/TXT/VORTELLA.LCK}: a file that may be written
  stored list, the plain bulletin "VORTELLA.ASC" -> {BBS/TXT/VORTELLA.ASC}: )";
  files.append(list_state).append("\n  colour bulletin \"VORTELLA.ANS\" -> {BBS/TXT/VORTELLA.ANS}: ");
  return files.append(colour_state).append("\n");
}

constexpr std::string_view kThreeEntries = R"(a file that may be written
    3 entries, newest first:
    "03-14-1996 21:02:44 RURAD RODA"
    "03-14-1996 19:40:10 VORED VAZU"
    "03-13-1996 18:05:33 JOHN DOE")";
const std::string kStoredFiles = FilesAfterRuns(kThreeEntries);

constexpr std::string_view kNoErrorLog = R"(
Error log "\TOLVERR.LOG" -> {TOLVERR.LOG}: not there; a run that stops with an error makes it
)";

const std::vector<std::string> kStored = {"03-14-1996 21:02:44 RURAD RODA", "03-14-1996 19:40:10 VORED VAZU",
                                          "03-13-1996 18:05:33 JOHN DOE"};

// The text with the first `found` in it changed to `changed`.
std::string WithChanged(std::string_view text, std::string_view found, std::string_view changed) {
  std::string changed_text(text);
  changed_text.replace(changed_text.find(found), found.size(), changed);
  return changed_text;
}

std::string Report(std::initializer_list<std::string_view> sections) {
  std::string report(kTitle);
  for (std::string_view section : sections) report.append(section);
  return report;
}

constexpr std::string_view kSavedInUtf8 =
    "  saved in UTF-8: names and the system name taken in code page 437, directories found by their UTF-8 names\n";

// The caller's name line of the report.
std::string NameLine(std::string_view shown) { return "  name: " + std::string(shown) + "\n"; }

// The caller of StoredBoard's runs.
const std::string kStoredCaller = std::string(kSysInfoCaller) + NameLine(R"("DARO DIRA" (9 bytes))");

void FirstRunBoard(const DriveTree& tree, std::string_view caller) {
  SetUpBoard(tree, Board{}, Mode::kSysInfo, HostRecord(Mode::kSysInfo, caller));
}

// A board after a few runs: the lock and both bulletins of kStored.
void StoredBoard(const DriveTree& tree, std::string_view caller) {
  FirstRunBoard(tree, caller);
  tree.WriteFile(kLockFile, "");
  tree.WriteFile(FilesOf(Mode::kSysInfo).plain, PlainBulletin(Mode::kSysInfo, Board{}, kStored));
  tree.WriteFile(FilesOf(Mode::kSysInfo).colour, ColourBulletin(Mode::kSysInfo, Board{}, kStored));
}

// The sample board of examples/, as it is shipped, at the tree's root.
void SampleBoard(const DriveTree& tree) {
  const std::filesystem::path sample = VORTELLA_EXAMPLES_DIR "/drive-c";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sample)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), sample).generic_string();
    std::ifstream file(entry.path(), std::ios::binary);
    tree.WriteFile(relative, std::string(std::istreambuf_iterator<char>(file), {}));
  }
}

// The board of board.h without a caller's record: the configuration and
// the output directory.
void BoardWithoutRecord(const DriveTree& tree, std::string_view /*caller*/) {
  tree.WriteFile("BBS/VORTELLA.CFG", Board{}.Config());
  tree.MakeDir(kOutputDir);
}

// The same with the drop files' directory, C:\BBS\NODE1.
void DropBoard(const DriveTree& tree, std::string_view caller) {
  BoardWithoutRecord(tree, caller);
  tree.MakeDir("BBS/NODE1");
}

constexpr std::string_view kDropConfiguration = R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: 1 ("1" as written)
  line 2, sysop name 1: "THE SYSOP"
  line 3, BBS directory: "C:\BBS\" -> {BBS}: a directory; files can be created in it (not used with /DROP=)
  line 4, output directory: "C:\BBS\TXT\" -> {BBS/TXT}: a directory; files can be created in it
  line 5, system name: "THE ARK"
  line 6, colours: header 31 red, entries 32 green, footer 33 yellow
  line 7, list length: 20
)";

// The caller's lines of the report for the SYSINFO.BBS record, with the
// name as the report shows it.
std::string SysInfoCaller(std::string_view shown) { return std::string(kSysInfoCaller) + NameLine(shown); }

// A board a row starts from: how it is set up, for the caller its record
// names, and what a report tells of it, section by section.
struct Start {
  void (*set_up)(const DriveTree& tree, std::string_view caller);
  const char* caller;
  std::string configuration;
  std::string caller_lines;
  std::string files;
};

const Start kStoredBoard{StoredBoard, "DARO DIRA", std::string(kBoardConfiguration), kStoredCaller, kStoredFiles};
const Start kFirstRunBoard{FirstRunBoard, "JOHN SAMPLE", std::string(kBoardConfiguration),
                           SysInfoCaller(R"("JOHN SAMPLE" (11 bytes))"), std::string(kFirstRunFiles)};
// The caller's lines are each row's own.
const Start kBoardWithoutRecord{BoardWithoutRecord, "", std::string(kBoardConfiguration), "",
                                std::string(kFirstRunFiles)};
const Start kDropBoard{DropBoard, "", std::string(kDropConfiguration), "", std::string(kFirstRunFiles)};
// Nothing: the row sets up the tree and tells every section.
const Start kNoBoard{nullptr, "", "", "", ""};

// What a report tells, where a row tells otherwise than its board.
struct Told {
  std::optional<std::string> configuration = {};
  std::optional<std::string> caller_lines = {};
  std::optional<std::string> files = {};
  std::string error_log = std::string(kNoErrorLog);
  std::string outcome = {};
};

// What a report tells of a run that stops at the configuration: neither
// the caller nor the output directory.
Told StoppedInTheConfiguration(std::string configuration, std::string outcome) {
  return {.configuration = std::move(configuration), .caller_lines = "", .files = "", .outcome = std::move(outcome)};
}

// A run that stops at the step with the error, logs it and shows the
// trap's lines: the error's own line, where it has one, and its number.
std::string LoggedStop(std::string_view step, int error, std::string_view own_line = {}) {
  std::string outcome = "\nA run would stop at " + std::string(step) + " with error " + std::to_string(error) +
                        ", log it in \\TOLVERR.LOG, and show:\n";
  if (!own_line.empty()) outcome.append("  ").append(own_line).append("\n");
  return outcome + "  ERROR # " + std::to_string(error) + "  in  VORTELLA.EXE\n";
}

// A run that stops at the step with a refusal, logs nothing and shows it.
std::string RefusedAt(std::string_view step, std::initializer_list<std::string_view> lines) {
  std::string outcome = "\nA run would stop at " + std::string(step) + ", log nothing, and show:\n";
  for (std::string_view line : lines) outcome.append("  ").append(line).append("\n");
  return outcome;
}

const std::string kListsDaroDira = "\nA run would list \"DARO DIRA\" at the top of 4 entries and rewrite both bulletins.\n";
const std::string kStartsWithJohnSample =
    "\nA run would start a new list with \"JOHN SAMPLE\" and write both bulletins.\n";
constexpr std::string_view kColourStep = "the colour bulletin (the call already stored in the plain bulletin)";

struct CheckCase {
  const char* name;
  const Start* board = &kStoredBoard;
  const char* caller = nullptr;  // the record's caller, where not the board's
  std::string config_file = {};  // VORTELLA.CFG, where not the board's
  // What the row changes of the board, or, on no board, sets up.
  void (*change)(const DriveTree& tree) = nullptr;
  std::vector<std::string> args = {};  // besides --check
  Told told = {};                      // {relative path} for a host path
  int exit_code = 0;
  bool unprivileged = false;
  std::string working_dir = "BBS";
  std::vector<std::string> extra_env = {};
  // The drives and the current directory, where not those of the tree as
  // drive C: ({} its root, @ its root as the setting gives it).
  std::string header = {};
};

void SetUpCase(const DriveTree& tree, const CheckCase& c) {
  if (c.board->set_up != nullptr) c.board->set_up(tree, c.caller != nullptr ? c.caller : c.board->caller);
  if (!c.config_file.empty()) tree.WriteFile("BBS/VORTELLA.CFG", c.config_file);
  if (c.change != nullptr) c.change(tree);
}

// The report the row expects, but for its drives and current directory.
std::string ExpectedReport(const CheckCase& c) {
  const Told& told = c.told;
  std::string report(kTitle);
  report.append(told.configuration.value_or(c.board->configuration));
  report.append(told.caller_lines.value_or(c.board->caller_lines));
  report.append(told.files.value_or(c.board->files));
  return report.append(told.error_log).append(told.outcome);
}

// The places and states the rows change of their board's report.
constexpr std::string_view kOutputDirectoryWritable = "{BBS/TXT}: a directory; files can be created in it";
constexpr std::string_view kLockWritable = "{BBS/TXT/VORTELLA.LCK}: a file that may be written";
constexpr std::string_view kNotAFile = "neither a file nor a directory (a link, a device, a pipe or a socket)";
const std::string kWritableErrorLog = R"(
Error log "\TOLVERR.LOG" -> {TOLVERR.LOG}: a file that may be written
)";

// An empty store: a run stops at it with 62.
void EmptyStore(const DriveTree& tree) { tree.WriteFile(FilesOf(Mode::kSysInfo).plain, ""); }
const std::string kStoreCutShort =
    FilesAfterRuns("a file that may be written\n    cannot be read: error 62, Input past end of file");

// The fatal report's line where the error log cannot be opened, at the
// node lock and at the stored list.
constexpr std::string_view kFatalReportAtTheLock =
    "Path/File access error in line 60 of module VORTELLA at address 1000:03C0";
constexpr std::string_view kFatalReportAtTheStore =
    "Path/File access error in line 70 of module VORTELLA at address 1000:0460";

// A run that stops at the step with the error but cannot open the error
// log: the fatal report's line alone.
std::string UnloggedStop(std::string_view step, int error, int log_error, std::string_view report_line) {
  return "\nA run would stop at " + std::string(step) + " with error " + std::to_string(error) +
         ", fail to log it (error " + std::to_string(log_error) + "), and show:\n  " + std::string(report_line) + "\n";
}

// The drives and the current directory a report begins with, for a tree
// that is drive C: and a run started in working_dir.
std::string DefaultHeader(std::string_view working_dir) {
  std::string current = "Current directory: C:\\";
  for (char c : working_dir) current += c == '/' ? '\\' : c;
  current += "\n";
  if (RunsWrapped()) return "\n" + current;
  return "\nDrives:\n  C: VORTELLA_DRIVE_C=@ -> {}: a directory; files can be created in it\n" + current;
}

// Gives the file or directory the attributes (FS_APPEND_FL, FS_IMMUTABLE_FL)
// besides those it has; the test is skipped where the file system or the
// user may not set them.
void AddAttributes(const DriveTree& tree, std::string_view relative, int attributes) {
  const int fd = ::open(tree.HostPath(relative).c_str(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= attributes, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) ::close(fd);
  if (!set) GTEST_SKIP() << "the file system or the user may not set chattr attributes here";
}

// Takes the append-only and immutable attributes off everything in the tree,
// so that it can be removed.
struct AttributesCleared {
  const DriveTree& tree;
  ~AttributesCleared() {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root(), error)) {
      const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
        flags &= ~(FS_APPEND_FL | FS_IMMUTABLE_FL);
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
  }
};

// Dates every file of the tree (not through links) to when the board last
// wrote: 03-14-1996 20:00:00, as libfaketime is told to leave file times
// alone (NO_FAKE_STAT) in the runs of these tests.
constexpr std::string_view kNoFakeFileTimes = "NO_FAKE_STAT=1";
void DateEveryFile(const DriveTree& tree) {
  constexpr time_t kWritten = 826833600;  // 1996-03-14 20:00:00 UTC
  const timespec times[2] = {{kWritten, 0}, {kWritten, 0}};
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root(), error)) {
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) {
      ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }
}

void Chown(const DriveTree& tree, std::string_view relative, unsigned user, unsigned group) {
  ASSERT_EQ(::chown(tree.HostPath(relative).c_str(), user, group), 0) << relative;
}

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// The check's report, exit code and untouched tree; then the run itself,
// which must end as the check said.
void ExpectCheckThenRun(const CheckCase& c, bool unprivileged) {
  DriveTree tree;
  const AttributesCleared cleared{tree};
  SetUpCase(tree, c);
  if (::testing::Test::IsSkipped()) return;
  DateEveryFile(tree);
  const auto before = tree.Files();
  std::vector<std::string> args = {"--check"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // "@" in a setting stands for the tree's root.
  std::vector<std::string> env = c.extra_env;
  env.emplace_back(kNoFakeFileTimes);
  for (std::string& setting : env) {
    if (const std::size_t at = setting.find('@'); at != std::string::npos) setting.replace(at, 1, tree.root());
  }

  const RunResult check = tree.Run(
      {.args = args, .working_dir = c.working_dir, .unprivileged = unprivileged, .extra_env = env});

  EXPECT_EQ(check.Status(), "exit " + std::to_string(c.exit_code)) << check.err;
  std::string header = c.header.empty() ? DefaultHeader(c.working_dir) : c.header;
  for (std::size_t at = header.find('@'); at != std::string::npos; at = header.find('@', at + 1)) {
    header.replace(at, 1, tree.root());
  }
  const std::string report_of_the_case = ExpectedReport(c);
  std::string expected = report_of_the_case;
  expected.insert(kTitle.size(), header);
  EXPECT_TRUE(SameBytes(InTree(tree, expected), check.out)) << check.out;
  EXPECT_EQ(check.err, "");
  EXPECT_TRUE(SameFiles(before, tree.Files()));

  // The run itself ends as the check said: with the lines shown, or as a
  // run that succeeds ends, and with an error logged only for an error.
  const RunResult run = tree.Run(
      {.args = c.args, .working_dir = c.working_dir, .unprivileged = unprivileged, .extra_env = env});
  EXPECT_EQ(run.Status(), "exit " + std::to_string(c.exit_code)) << run.err;
  // A run that does not succeed says so on standard error; one that does
  // says nothing there.
  EXPECT_EQ(run.err.empty(), c.exit_code == 0) << run.err;
  // The report holds no CR but in its line ends (under wine, CR LF).
  std::string report = check.out;
  std::erase(report, '\r');
  std::string end = ShownByARun(report);
  if (c.exit_code == 0 && end.empty()) end = SuccessfulEnd(report);
  EXPECT_TRUE(SameBytes(end, run.out.substr(run.out.size() - std::min(run.out.size(), end.size()))));
  // The error log grows exactly where the report says a run logs.
  const auto log_of = [](const std::map<std::string, std::string>& files) {
    const auto log = files.find("TOLVERR.LOG");
    return log == files.end() ? std::optional<std::string>() : log->second;
  };
  EXPECT_EQ(log_of(tree.Files()) != log_of(before), report.find(", log it in ") != std::string::npos) << run.out;
  // The call is in the plain bulletin exactly where the report says the
  // run stores it: the steps in the output directory came in the order
  // the check foretold.
  const std::string plain = PlainBulletinOf(report_of_the_case);
  if (!plain.empty()) {
    const auto after = tree.Files();
    const auto file = after.find(plain);
    const std::string entry = ListedEntry(report);
    const bool stored = !entry.empty() && file != after.end() && file->second.find(entry) != std::string::npos;
    EXPECT_EQ(stored, StoresTheCall(report)) << plain << "\n" << run.out;
  }
}

class E2eCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(E2eCheck, ReportsWhatARunWouldDoAndDoesNoneOfIt) {
  const CheckCase& c = GetParam();
  if (c.unprivileged && !CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  // Wine makes a file's access list up from its mode and owner, so that
  // root, who owns nothing in the tree, may add files nowhere by the list
  // (and everywhere by the mode): under wine the tree's owner runs.
  ExpectCheckThenRun(c, c.unprivileged || (RunsWrapped() && CanDropPrivileges()));
}

INSTANTIATE_TEST_SUITE_P(
    Boards, E2eCheck,
    ::testing::Values(
        // As shipped, the sample board lacks its bulletin directory.
        CheckCase{.name = "sample_board",
                  .board = &kNoBoard,
                  .change = SampleBoard,
                  .told = {.configuration = R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA/VORTELLA.CFG}: a file
  line 1, sysop count: 1 ("1" as written)
  line 2, sysop name 1: "THE SYSOP"
  line 3, BBS directory: "C:\BBS\" -> {BBS}: a directory; files can be created in it
  line 4, output directory: "C:\BBS\BULLETIN\" -> {BBS/BULLETIN}: not there
  line 5, system name: "THE EXAMPLE BOARD"
  line 6, colours: header 31 red, entries 34 blue, footer 36 cyan
  line 7, list length: 19
)",
                           .caller_lines = SysInfoCaller(R"("JOHN SAMPLE" (11 bytes))"),
                           .files = R"(
Output directory "C:\BBS\BULLETIN\":
  node lock "VORTELLA.LCK" -> nowhere: a drive or a directory on the way is missing
  stored list, the plain bulletin "VORTELLA.ASC" -> nowhere: a drive or a directory on the way is missing
  colour bulletin "VORTELLA.ANS" -> nowhere: a drive or a directory on the way is missing
)",
                           .outcome = LoggedStop("the node lock", 76, "PATH Not Found")},
                  .exit_code = 76,
                  .working_dir = "BBS/VORTELLA"},
        CheckCase{.name = "first_run", .board = &kFirstRunBoard, .told = {.outcome = kStartsWithJohnSample}},
        CheckCase{.name = "stored_list", .told = {.outcome = kListsDaroDira}},
        CheckCase{.name = "sysop",
                  .caller = "the Sysop",
                  .told = {.caller_lines = SysInfoCaller(R"("the Sysop" (9 bytes))"), .outcome = R"(
A run would greet the sysop ("the Sysop" is sysop name 1) and list nothing.
)"}},
        CheckCase{.name = "repeat",
                  .caller = "RURAD",
                  .told = {.caller_lines = SysInfoCaller(R"("RURAD" (5 bytes))"), .outcome = R"(
A run would refuse a repeat ("RURAD" is in the newest entry) and list nothing.
)"}},
        // Names are bytes from outside: no control byte reaches the terminal.
        // The name as read, and as it is listed.
        CheckCase{.name = "name_with_control_bytes",
                  .board = &kFirstRunBoard,
                  .caller = "@KNUT@\x1b[2J\r\x99\x7f",
                  .told = {.caller_lines = SysInfoCaller(R"("@KNUT@\x1b[2J\x0d\x99\x7f" (13 bytes, code page 437))") +
                                           R"(  listed as: "?KNUT@?[2J?\x99?" (13 bytes, code page 437), without the control bytes and @-codes
)",
                           .outcome = R"(
A run would start a new list with "?KNUT@?[2J?\x99?" and write both bulletins.
)"}},
        // A run would make the record empty; the check makes nothing.
        CheckCase{.name = "missing_record",
                  .board = &kBoardWithoutRecord,
                  .told = {.caller_lines = R"(
Caller: the SYSINFO.BBS record "C:\BBS\SYSINFO.BBS" -> {BBS/SYSINFO.BBS}: not there; a run makes it
)",
                           .outcome = RefusedAt("the caller", {"SYSINFO.BBS File Not Found in BBS Directory"})},
                  .exit_code = 1},
        CheckCase{.name = "missing_lastuser_record",
                  .board = &kBoardWithoutRecord,
                  .args = {":o"},
                  .told = {.caller_lines = R"(
Caller: the LASTUSER.BBS record "C:\BBS\LASTUSER.BBS" -> {BBS/LASTUSER.BBS}: not there; a run makes it
)",
                           .files = std::string(kLastUserFirstRunFiles),
                           .outcome = RefusedAt("the caller", {"LASTUSER.BBS File Not Found in BBS Directory"})},
                  .exit_code = 1},
        // A record that is there but holds no name.
        CheckCase{.name = "record_without_a_name",
                  .board = &kFirstRunBoard,
                  .caller = "",
                  .told = {.caller_lines = std::string(kSysInfoCaller) + "  name: none: the file holds no name\n",
                           .outcome = RefusedAt("the caller", {"SYSINFO.BBS File Not Found in BBS Directory"})},
                  .exit_code = 1},
        CheckCase{.name = "missing_bbs_directory",
                  .board = &kBoardWithoutRecord,
                  .config_file = Board{.bbs_dir = "C:\\BBS\\NONE\\DEEPER"}.Config(),
                  .told = {.configuration = WithChanged(kBoardConfiguration,
                                                        R"("C:\BBS\" -> {BBS}: a directory; files can be created in it)",
                                                        R"("C:\BBS\NONE\DEEPER\" -> nowhere: a drive or a directory on the way is missing)"),
                           .caller_lines = R"(
Caller: the SYSINFO.BBS record "C:\BBS\NONE\DEEPER\SYSINFO.BBS" -> nowhere: a drive or a directory on the way is missing
)",
                           .outcome = LoggedStop("the caller", 76, "PATH Not Found")},
                  .exit_code = 76},
        // Entries beyond the list length are not written; a store of
        // two lines leaves no entry at all.
        CheckCase{.name = "list_length_below_the_entries",
                  .config_file = Board{.list_length = "2.5"}.Config(),
                  .told = {.configuration = WithChanged(kBoardConfiguration, "list length: 20", "list length: 2.5"),
                           .outcome = R"(
A run would list "DARO DIRA" at the top of 2 entries and rewrite both bulletins.
)"}},
        CheckCase{.name = "stored_list_of_two_lines",
                  .change = [](const DriveTree& tree) {
                    tree.WriteFile(FilesOf(Mode::kSysInfo).plain, "\x0cVer 4.0  Last 20 CALLERS on THE ARK\r\n \r\n");
                  },
                  .told = {.files = FilesAfterRuns("a file that may be written\n"
                                                   "    no entries, and fewer lines than its header and footer take"),
                           .outcome = R"(
A run would rewrite both bulletins with no entry at all, not even "DARO DIRA": the stored list is cut short.
)"}},
        CheckCase{.name = "stored_list_cut_short",
                  .change = EmptyStore,
                  .told = {.files = kStoreCutShort, .outcome = LoggedStop("the stored list", 62)},
                  .exit_code = 62}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The configuration, line by line as far as a run reads it; a line the run
// refuses is shown as written, and the report stops there.
INSTANTIATE_TEST_SUITE_P(
    Configurations, E2eCheck,
    ::testing::Values(
        CheckCase{.name = "missing",
                  .board = &kNoBoard,
                  .change = [](const DriveTree& tree) { tree.MakeDir("EMPTY"); },
                  .told = StoppedInTheConfiguration(R"(
Configuration "VORTELLA.CFG" -> {EMPTY/VORTELLA.CFG}: not there
)",
                                                    R"(
A run would stop at the configuration with error 53, log it in \TOLVERR.LOG, and show:
  VORTELLA.CFG  File not found in current directory
)"),
                  .exit_code = 53,
                  .working_dir = "EMPTY"},
        CheckCase{.name = "six_sysops",
                  .board = &kFirstRunBoard,
                  .config_file = ConfigText({"6", "A", "B"}),
                  .told = StoppedInTheConfiguration(R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: "6" as written
)",
                                                    RefusedAt("the configuration", {"ERROR!  Max Sysop's names are 5"})),
                  .exit_code = 1},
        CheckCase{.name = "bad_colour",
                  .board = &kFirstRunBoard,
                  .config_file = ConfigText({"2", "THE SYSOP", "CO ; SYSOP", "C:\\BBS", "C:\\BBS\\TXT", "", "129", "20"}),
                  .told = StoppedInTheConfiguration(R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: 2 ("2" as written)
  line 2, sysop name 1: "THE SYSOP"
  line 3, sysop name 2: "CO"
  line 4, BBS directory: "C:\BBS\" -> {BBS}: a directory; files can be created in it
  line 5, output directory: "C:\BBS\TXT\" -> {BBS/TXT}: a directory; files can be created in it
  line 6, system name: ""
  line 7, colours: "129" as written
)",
                                                    RefusedAt("the configuration",
                                                              {"INVALID COLOR!  1 TO 7 ARE VALID",
                                                               "ex. 123 is valid  ex. 129 is invalid because of the 9"})),
                  .exit_code = 1},
        CheckCase{.name = "bad_list_length",
                  .board = &kFirstRunBoard,
                  .config_file = ConfigText({"0", "C:\\BBS", "C:\\BBS\\TXT", "THE ARK", "777", "50.5"}),
                  .told = StoppedInTheConfiguration(
                      R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: 0 ("0" as written)
  line 2, BBS directory: "C:\BBS\" -> {BBS}: a directory; files can be created in it
  line 3, output directory: "C:\BBS\TXT\" -> {BBS/TXT}: a directory; files can be created in it
  line 4, system name: "THE ARK"
  line 5, colours: header 37 white, entries 37 white, footer 37 white
  line 6, list length: "50.5" as written
)",
                      RefusedAt("the configuration", {"Number of names for the list must be between 1 and 50"})),
                  .exit_code = 1},
        CheckCase{.name = "empty_directory_line",
                  .board = &kFirstRunBoard,
                  .config_file = ConfigText({"1", "THE SYSOP", "C:\\BBS", "   ; the output", "THE ARK", "123", "20"}),
                  .told = StoppedInTheConfiguration(R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: 1 ("1" as written)
  line 2, sysop name 1: "THE SYSOP"
  line 3, BBS directory: "C:\BBS\" -> {BBS}: a directory; files can be created in it
  line 4, output directory: "   ; the output" as written
)",
                                                    LoggedStop("the configuration", 5)),
                  .exit_code = 5},
        CheckCase{.name = "cut_short",
                  .board = &kFirstRunBoard,
                  .config_file = ConfigText({"1", "THE SYSOP", "C:\\BBS", "C:\\BBS\\TXT", "THE ARK", "123"}),
                  .told = StoppedInTheConfiguration(WithChanged(kBoardConfiguration, "list length: 20",
                                                                "list length: missing: the file ends before it"),
                                                    LoggedStop("the configuration", 62)),
                  .exit_code = 62},
        // Bare LF line ends: the whole file is line 1.
        CheckCase{.name = "line_feeds",
                  .board = &kFirstRunBoard,
                  .config_file = "1\nTHE SYSOP\nC:\\BBS\nC:\\BBS\\TXT\nTHE ARK\n123\n20\n",
                  .told = StoppedInTheConfiguration(R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: 1 ("1\x0aTHE SYSOP\x0aC:\BBS\x0aC:\BBS\TXT\x0aTHE ARK\x0a123\x0a20\x0a" as written)
  line 2, sysop name 1: missing: the file ends before it (line 1 holds line feeds: the lines must end in CR LF)
)",
                                                    LoggedStop("the configuration", 62)),
                  .exit_code = 62},
        // An editor's "UTF-8 with BOM": the mark is not part of line 1.
        CheckCase{.name = "byte_order_mark",
                  .board = &kFirstRunBoard,
                  .config_file = "\xef\xbb\xbf" + Board{}.Config(),
                  .told = {.configuration = WithChanged(kBoardConfiguration, R"(1 ("1" as written))",
                                                        R"(1 ("1" as written, after a UTF-8 byte-order mark))") +
                                            std::string(kSavedInUtf8),
                           .outcome = kStartsWithJohnSample}},
        // Saved in UTF-8, as Notepad saves: the sysop's name is compared in
        // code page 437, as callers' names are, and the output directory
        // is found by its UTF-8 name.
        CheckCase{.name = "saved_in_utf8",
                  .board = &kNoBoard,
                  .change = [](const DriveTree& tree) {
                    SetUpBoard(tree,
                               Board{.sysops = {"J\u00d6RG"}, .output_dir = "C:\\BBS\\B\u00dcLLETIN",
                                     .system_name = "THE B\u00d6ARD"},
                               Mode::kSysInfo, HostRecord(Mode::kSysInfo, "J\x99RG"));
                    tree.MakeDir("BBS/B\u00dcLLETIN");
                  },
                  .told = {.configuration = R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: 1 ("1" as written)
  line 2, sysop name 1: "J\x99RG"
  line 3, BBS directory: "C:\BBS\" -> {BBS}: a directory; files can be created in it
  line 4, output directory: "C:\BBS\B\xc3\x9cLLETIN\" -> {BBS/B)" "\u00dc" R"(LLETIN}: a directory; files can be created in it
  line 5, system name: "THE B\x99ARD"
  line 6, colours: header 31 red, entries 32 green, footer 33 yellow
  line 7, list length: 20
)" + std::string(kSavedInUtf8),
                           .caller_lines = SysInfoCaller(R"("J\x99RG" (4 bytes, code page 437))"),
                           .files = R"(
Output directory "C:\BBS\B\xc3\x9cLLETIN\":
  node lock "VORTELLA.LCK" -> {BBS/B)" "\u00dc" R"(LLETIN/VORTELLA.LCK}: not there; a run makes it
  stored list, the plain bulletin "VORTELLA.ASC" -> {BBS/B)" "\u00dc" R"(LLETIN/VORTELLA.ASC}: not there; a first run starts a new list
  colour bulletin "VORTELLA.ANS" -> {BBS/B)" "\u00dc" R"(LLETIN/VORTELLA.ANS}: not there; a run makes it
)",
                           .outcome = R"(
A run would greet the sysop ("J\x99RG" is sysop name 1) and list nothing.
)"}},
        // Bytes beyond ASCII that are not UTF-8 are the board's code page.
        CheckCase{.name = "in_code_page_437",
                  .board = &kFirstRunBoard,
                  .caller = "J\x99RG",
                  .config_file = Board{.sysops = {"J\x99RG"}}.Config(),
                  .told = {.configuration = WithChanged(kBoardConfiguration, R"("THE SYSOP")", R"("J\x99RG")") +
                                            "  not UTF-8: read byte for byte, in code page 437\n",
                           .caller_lines = SysInfoCaller(R"("J\x99RG" (4 bytes, code page 437))"),
                           .outcome = R"(
A run would greet the sysop ("J\x99RG" is sysop name 1) and list nothing.
)"}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });


INSTANTIATE_TEST_SUITE_P(
    DropFiles, E2eCheck,
    ::testing::Values(
        CheckCase{.name = "door32_sys",
                  .board = &kDropBoard,
                  .change = [](const DriveTree& tree) {
                    tree.WriteFile("BBS/NODE1/DOOR32.SYS",
                                   "2\r\n1234\r\n38400\r\nB\r\n7\r\nJohn Doe\r\n\x99ric\x07\r\n");
                  },
                  .args = {":O", "/DROP=C:/BBS/NODE1/DOOR32.SYS"},
                  .told = {.caller_lines = R"(
Caller: the DOOR32.SYS drop file "C:/BBS/NODE1/DOOR32.SYS" -> {BBS/NODE1/DOOR32.SYS}: a file, written 03-14-1996 20:00:00
  name: "\x99ric\x07" (5 bytes, code page 437)
  listed as: "\x99ric?" (5 bytes, code page 437), without the control bytes and @-codes
)",
                           .files = std::string(kLastUserFirstRunFiles),
                           .outcome = R"(
A run would start a new list with "\x99ric?" and write both bulletins.
)"}},
        // The path is found as the run finds it: in the form the command
        // line gives it, not in the code page of the DOS files.
        CheckCase{.name = "door32_sys_under_a_directory_beyond_ascii",
                  .board = &kDropBoard,
                  .change = [](const DriveTree& tree) {
                    tree.WriteFile("BBS/N\u00d6DE1/DOOR32.SYS", "2\r\n1234\r\n38400\r\nB\r\n7\r\nJohn Doe\r\nDORA\r\n");
                  },
                  .args = {"/DROP=C:\\BBS\\N\u00d6DE1\\DOOR32.SYS"},
                  .told = {.caller_lines = R"(
Caller: the DOOR32.SYS drop file "C:\BBS\N\xc3\x96DE1\DOOR32.SYS" -> {BBS/N)" "\u00d6" R"(DE1/DOOR32.SYS}: a file, written 03-14-1996 20:00:00
  name: "DORA" (4 bytes)
)",
                           .outcome = R"(
A run would start a new list with "DORA" and write both bulletins.
)"}},
        CheckCase{.name = "door32_sys_without_a_name",
                  .board = &kDropBoard,
                  .change = [](const DriveTree& tree) {
                    tree.WriteFile("BBS/NODE1/DOOR32.SYS", "2\r\n1234\r\n38400\r\nB\r\n7\r\n\r\n\r\n");
                  },
                  .args = {"/DROP=C:\\BBS\\NODE1\\DOOR32.SYS"},
                  .told = {.caller_lines = R"(
Caller: the DOOR32.SYS drop file "C:\BBS\NODE1\DOOR32.SYS" -> {BBS/NODE1/DOOR32.SYS}: a file, written 03-14-1996 20:00:00
  name: none: the file holds no name
)",
                           .outcome = RefusedAt("the caller", {"No caller name in DOOR32.SYS"})},
                  .exit_code = 1},
        CheckCase{.name = "missing",
                  .board = &kDropBoard,
                  .args = {"/DROP=C:\\BBS\\NODE1\\DORINFO1.DEF"},
                  .told = {.caller_lines = R"(
Caller: the DORINFOx.DEF drop file "C:\BBS\NODE1\DORINFO1.DEF" -> {BBS/NODE1/DORINFO1.DEF}: not there
)",
                           .outcome = LoggedStop("the caller", 53, "FILE Not Found")},
                  .exit_code = 53},
        CheckCase{.name = "unknown",
                  .board = &kDropBoard,
                  .change = [](const DriveTree& tree) { tree.WriteFile("BBS/NODE1/DOOR33.SYS", "1\r\n"); },
                  .args = {"/DROP=C:\\BBS\\NODE1\\DOOR33.SYS"},
                  .told = {.caller_lines = R"(
Caller: a drop file of no known kind "C:\BBS\NODE1\DOOR33.SYS" -> {BBS/NODE1/DOOR33.SYS}: a file, written 03-14-1996 20:00:00
)",
                           .outcome = RefusedAt("the caller", {"Unknown drop file DOOR33.SYS",
                                                               "Known drop files: DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, CHAIN.TXT"})},
                  .exit_code = 1},
        CheckCase{.name = "given_twice",
                  .board = &kDropBoard,
                  .args = {"/DROP=C:\\BBS\\NODE1\\DOOR.SYS", "/drop=CHAIN.TXT"},
                  .told = {.caller_lines = R"(
Caller: /DROP= is given 2 times
)",
                           .outcome = RefusedAt("the caller", {"Only one /DROP= may be given"})},
                  .exit_code = 1}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Places that a run may not write, as the unprivileged user (root may
// write anything).
INSTANTIATE_TEST_SUITE_P(
    Unwritable, E2eCheck,
    ::testing::Values(
        CheckCase{.name = "output_directory",
                  .board = &kFirstRunBoard,
                  .change = [](const DriveTree& tree) { tree.Chmod(kOutputDir, 0555); },
                  .told = {.configuration = WithChanged(kBoardConfiguration, kOutputDirectoryWritable,
                                                        "{BBS/TXT}: a directory; no file can be created in it"),
                           .files = R"(
Output directory "C:\BBS\TXT\":
  node lock "VORTELLA.LCK" -> {BBS/TXT/VORTELLA.LCK}: not there; a run cannot make it
  stored list, the plain bulletin "VORTELLA.ASC" -> {BBS/TXT/VORTELLA.ASC}: not there; a first run starts a new list; a run cannot make it
  colour bulletin "VORTELLA.ANS" -> {BBS/TXT/VORTELLA.ANS}: not there; a run cannot make it
)",
                           .outcome = LoggedStop("the node lock", 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        // A run cannot make the missing record where it may not add files.
        CheckCase{.name = "bbs_directory_without_record",
                  .board = &kBoardWithoutRecord,
                  .change = [](const DriveTree& tree) { tree.Chmod(kBoardDir, 0555); },
                  .told = {.configuration = WithChanged(kBoardConfiguration, "{BBS}: a directory; files can be created in it",
                                                        "{BBS}: a directory; no file can be created in it"),
                           .caller_lines = R"(
Caller: the SYSINFO.BBS record "C:\BBS\SYSINFO.BBS" -> {BBS/SYSINFO.BBS}: not there; a run cannot make it
)",
                           .outcome = LoggedStop("the caller", 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        CheckCase{.name = "colour_bulletin",
                  .change = [](const DriveTree& tree) { tree.Chmod(FilesOf(Mode::kSysInfo).colour, 0444); },
                  .told = {.files = FilesAfterRuns(kThreeEntries, "a file that may not be written"),
                           .outcome = LoggedStop(kColourStep, 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        // A file at each step that the run's user may not open.
        CheckCase{.name = "configuration_unreadable",
                  .board = &kFirstRunBoard,
                  .change = [](const DriveTree& tree) { tree.Chmod("BBS/VORTELLA.CFG", 0200); },
                  .told = StoppedInTheConfiguration(RunsWrapped() ? R"(
Configuration "VORTELLA.CFG" -> out of reach: error 75, Path/File access error
)"
                                                                  : R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  cannot be read: error 75, Path/File access error
)",
                                                    LoggedStop("the configuration", 75)),
                  .exit_code = 75,
                  .unprivileged = true},
        CheckCase{.name = "record_unreadable",
                  .board = &kFirstRunBoard,
                  .change = [](const DriveTree& tree) { tree.Chmod(FilesOf(Mode::kSysInfo).host, 0200); },
                  .told = {.caller_lines = std::string(R"(
Caller: the SYSINFO.BBS record "C:\BBS\SYSINFO.BBS" -> )") +
                                           (RunsWrapped() ? "out of reach: error 75, Path/File access error"
                                                          : "{BBS/SYSINFO.BBS}: a file; a run cannot open it") +
                                           "\n",
                           .outcome = LoggedStop("the caller", 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        CheckCase{.name = "node_lock_read_only",
                  .change = [](const DriveTree& tree) { tree.Chmod(kLockFile, 0444); },
                  .told = {.files = WithChanged(kStoredFiles, kLockWritable,
                                                "{BBS/TXT/VORTELLA.LCK}: a file that may not be written"),
                           .outcome = LoggedStop("the node lock", 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        CheckCase{.name = "stored_list_unreadable",
                  .change = [](const DriveTree& tree) { tree.Chmod(FilesOf(Mode::kSysInfo).plain, 0200); },
                  .told = {.files = RunsWrapped() ? WithChanged(FilesAfterRuns(""), "{BBS/TXT/VORTELLA.ASC}: \n",
                                                                "out of reach: error 75, Path/File access error\n")
                                                  : FilesAfterRuns("a file that may be written\n"
                                                                   "    cannot be read: error 75, Path/File access error"),
                           .outcome = LoggedStop("the stored list", 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        // The plain bulletin is replaced first: with both read-only, the
        // call is not stored.
        CheckCase{.name = "both_bulletins",
                  .change = [](const DriveTree& tree) {
                    tree.Chmod(FilesOf(Mode::kSysInfo).plain, 0444);
                    tree.Chmod(FilesOf(Mode::kSysInfo).colour, 0444);
                  },
                  .told = {.files = FilesAfterRuns(WithChanged(kThreeEntries, "may be written", "may not be written"),
                                                   "a file that may not be written"),
                           .outcome = LoggedStop("the plain bulletin", 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        // A hard link to another file where the error log belongs is
        // refused: the trap shows its fatal report and logs nothing.
        CheckCase{.name = "error_log_with_another_name",
                  .change = [](const DriveTree& tree) {
                    EmptyStore(tree);
                    tree.WriteFile("SECRET", "PRIVATE\r\n");
                    ASSERT_EQ(::link(tree.HostPath("SECRET").c_str(), tree.HostPath("TOLVERR.LOG").c_str()), 0);
                  },
                  .told = {.files = kStoreCutShort,
                           .error_log = R"(
Error log "\TOLVERR.LOG" -> {TOLVERR.LOG}: a file with another name besides (a hard link) that may be written; a run that stops with an error shows only a short report instead
)",
                           .outcome = UnloggedStop("the stored list", 62, 75, kFatalReportAtTheStore)},
                  .exit_code = 62}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A configuration saved in UTF-8 puts its system name in the bulletins in
// code page 437, in the directory of its UTF-8 name.
TEST(E2eUtf8Configuration, GivesTheBulletinsTheSystemNameInCodePage437) {
  DriveTree tree;
  const Board board{.output_dir = "C:\\BBS\\B\u00dcLLETIN", .system_name = "THE B\u00d6ARD"};
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "ANNA"));
  tree.MakeDir("BBS/B\u00dcLLETIN");

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  Board in_code_page = board;
  in_code_page.system_name = "THE B\x99" "ARD";
  EXPECT_TRUE(SameBytes(PlainBulletin(Mode::kSysInfo, in_code_page, {Entry(kDefaultTime, "ANNA")}),
                        tree.ReadFile("BBS/B\u00dcLLETIN/VORTELLA.ASC")));
}

// A report that cannot be written is not taken for a check that passed.
TEST(E2eCheckOutput, ThatCannotBeWrittenIsExitCode2) {
  DriveTree tree;
  FirstRunBoard(tree, "JOHN SAMPLE");
  const auto before = tree.Files();
  const RunResult check = tree.Run({.args = {"--check"}, .working_dir = "BBS", .stdout_path = "/dev/full"});
  EXPECT_EQ(check.Status(), "exit 2") << check.err;
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

// Only the whole argument asks for a check: the rest are the run's.
TEST(E2eCheckArguments, NearMissesStillMeanARun) {
  for (const char* argument : {"--check=1", "check", "--checks", "//check"}) {
    DriveTree tree;
    FirstRunBoard(tree, "JOHN SAMPLE");
    const auto before = tree.Files();
    const RunResult run = tree.Run({.args = {argument}, .working_dir = "BBS"});
    const std::string entry = Entry(kDefaultTime, "JOHN SAMPLE");
    EXPECT_EQ(run.Status(), "exit 0") << argument << ": " << run.err;
    EXPECT_TRUE(SameBytes(RecordedOutput(entry), run.out)) << argument;
    EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, Board{}, {entry}), tree.Files())) << argument;
  }
}

// A dry run spelt otherwise ("/check" as Windows programs take switches, in
// capitals, with one dash) is the dry run still: it answers as --check does
// and writes nothing, where a run would write as the sysop's account.
TEST(E2eCheckArguments, EverySpellingIsTheDryRun) {
  DriveTree tree;
  FirstRunBoard(tree, "JOHN SAMPLE");
  const auto before = tree.Files();
  const RunResult check = tree.Run({.args = {"--check"}, .working_dir = "BBS"});
  ASSERT_TRUE(check.out.starts_with(WithTestedLineEnds("vortella --check: "))) << check.out;

  for (const char* spelling : {"/check", "/CHECK", "--CHECK", "-check", "-Check"}) {
    const RunResult run = tree.Run({.args = {spelling}, .working_dir = "BBS"});
    EXPECT_EQ(run.Status(), check.Status()) << spelling << ": " << run.err;
    EXPECT_TRUE(SameBytes(check.out, run.out)) << spelling;
    EXPECT_TRUE(SameFiles(before, tree.Files())) << spelling;
  }
}

// What a run may not do to a file that may be written, and why.
constexpr std::string_view kSticky =
    "a file that may be written; a run cannot replace it: the directory is sticky (chmod +t): only the file's "
    "owner, the directory's owner or root may replace it";
constexpr std::string_view kAppendOnlyDirectory =
    "; a run cannot replace it: the directory is append-only (chattr +a): no name in it may be replaced";
constexpr std::string_view kImmutableDirectory = "; a run cannot replace it: the directory is immutable (chattr +i)";

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined.append(part);
  return joined;
}

const std::string kHeaderOfARootThatMayNotBeWritten =
    "\nDrives:\n  C: VORTELLA_DRIVE_C=@ -> {}: a directory; no file can be created in it\nCurrent directory: C:\\BBS\n";

// A link where the error log belongs, to a file of the board's.
void LinkForTheErrorLog(const DriveTree& tree) {
  tree.WriteFile("BBS/OTHER.LOG", "");
  ASSERT_EQ(::symlink(tree.HostPath("BBS/OTHER.LOG").c_str(), tree.HostPath("TOLVERR.LOG").c_str()), 0);
}
const std::string kErrorLogThatIsALink = R"(
Error log "\TOLVERR.LOG" -> {TOLVERR.LOG}: neither a file nor a directory (a link, a device, a pipe or a socket); a run that stops with an error shows only a short report instead
)";

// A plain bulletin that refuses only the rename over it, and the run that
// keeps the new list beside it.
const std::string kAppendOnlyPlainBulletin = FilesAfterRuns(
    Joined({"a file that may be written; a run cannot replace it: the file is append-only (chattr +a)",
            kThreeEntries.substr(26)}));
const std::string kListKeptBeside =
    "\nA run would keep the new list with \"DARO DIRA\" beside the plain bulletin, as "
    "\".VORTELLA.ASC.vortella-pending\", write the colour bulletin";
const std::string kListKeptNotice = "  VORTELLA.ASC NOT REPLACED, CALL KEPT IN .VORTELLA.ASC.vortella-pending\n";

// What only the POSIX host shows: links, directories that may be written
// but not searched, and the letter case of the host's names. (Under wine a
// link is the file it names, and the full path is upper-cased.)
class CheckOnPosix : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckOnPosix, ReportsWhatARunWouldDoAndDoesNoneOfIt) {
  const CheckCase& c = GetParam();
  if (RunsWrapped()) GTEST_SKIP() << "the POSIX host's files";
  if (c.unprivileged && !CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  ExpectCheckThenRun(c, c.unprivileged);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckOnPosix,
    ::testing::Values(
        CheckCase{.name = "link_where_the_stored_list_belongs",
                  .change = [](const DriveTree& tree) {
                    const std::string plain = tree.HostPath(FilesOf(Mode::kSysInfo).plain);
                    tree.WriteFile("SECRET", "\x0cVer 4.0\r\n \r\nPRIVATE\r\n\r\n\r\n");
                    ::unlink(plain.c_str());
                    ASSERT_EQ(::symlink(tree.HostPath("SECRET").c_str(), plain.c_str()), 0);
                  },
                  .told = {.files = FilesAfterRuns(Joined({kNotAFile, "\n    cannot be read: error 75, Path/File access error"})),
                           .outcome = LoggedStop("the stored list", 75)},
                  .exit_code = 75},
        CheckCase{.name = "link_where_the_colour_bulletin_belongs",
                  .change = [](const DriveTree& tree) {
                    const std::string colour = tree.HostPath(FilesOf(Mode::kSysInfo).colour);
                    ::unlink(colour.c_str());
                    ASSERT_EQ(::symlink(tree.HostPath("SECRET").c_str(), colour.c_str()), 0);
                  },
                  .told = {.files = FilesAfterRuns(kThreeEntries, kNotAFile), .outcome = LoggedStop(kColourStep, 75)},
                  .exit_code = 75},
        // The drop file may be a link, but one that leads somewhere.
        CheckCase{.name = "drop_file_linked_to_nowhere",
                  .board = &kDropBoard,
                  .change = [](const DriveTree& tree) {
                    ASSERT_EQ(::symlink(tree.HostPath("NOWHERE/DOOR32.SYS").c_str(),
                                        tree.HostPath("BBS/NODE1/DOOR32.SYS").c_str()),
                              0);
                  },
                  .args = {"/DROP=C:\\BBS\\NODE1\\DOOR32.SYS"},
                  .told = {.caller_lines = R"(
Caller: the DOOR32.SYS drop file "C:\BBS\NODE1\DOOR32.SYS" -> {BBS/NODE1/DOOR32.SYS}: neither a file nor a directory (a link, a device, a pipe or a socket)
)",
                           .outcome = LoggedStop("the caller", 75)},
                  .exit_code = 75},
        // Where the error log cannot be opened, the trap shows its fatal
        // report instead of the error, and logs nothing: in a root that may
        // not be written, and for a log with another name (a hard link to
        // a file of someone else's).
        CheckCase{.name = "error_log_in_a_root_that_may_not_be_written",
                  .board = &kFirstRunBoard,
                  .change = [](const DriveTree& tree) {
                    ASSERT_EQ(::rmdir(tree.HostPath(kOutputDir).c_str()), 0);
                    tree.Chmod("", 0555);
                  },
                  .told = {.configuration = WithChanged(kBoardConfiguration, kOutputDirectoryWritable, "{BBS/TXT}: not there"),
                           .files = R"(
Output directory "C:\BBS\TXT\":
  node lock "VORTELLA.LCK" -> nowhere: a drive or a directory on the way is missing
  stored list, the plain bulletin "VORTELLA.ASC" -> nowhere: a drive or a directory on the way is missing
  colour bulletin "VORTELLA.ANS" -> nowhere: a drive or a directory on the way is missing
)",
                           .error_log = R"(
Error log "\TOLVERR.LOG" -> {TOLVERR.LOG}: not there; a run that stops with an error shows only a short report instead
)",
                           .outcome = UnloggedStop("the node lock", 76, 75, kFatalReportAtTheLock)},
                  .exit_code = 76,
                  .unprivileged = true,
                  .header = kHeaderOfARootThatMayNotBeWritten},
        // The node lock and the error log are the program's own: a link in
        // their place is refused, never followed.
        CheckCase{.name = "link_where_the_node_lock_belongs",
                  .change = [](const DriveTree& tree) {
                    tree.WriteFile("OTHER.LCK", "");
                    ::unlink(tree.HostPath(kLockFile).c_str());
                    ASSERT_EQ(::symlink(tree.HostPath("OTHER.LCK").c_str(), tree.HostPath(kLockFile).c_str()), 0);
                  },
                  .told = {.files = WithChanged(kStoredFiles, kLockWritable,
                                                Joined({"{BBS/TXT/VORTELLA.LCK}: ", kNotAFile})),
                           .outcome = LoggedStop("the node lock", 75)},
                  .exit_code = 75},
        CheckCase{.name = "link_where_the_error_log_belongs",
                  .change = [](const DriveTree& tree) {
                    EmptyStore(tree);
                    LinkForTheErrorLog(tree);
                  },
                  .told = {.files = kStoreCutShort,
                           .error_log = kErrorLogThatIsALink,
                           .outcome = UnloggedStop("the stored list", 62, 75, kFatalReportAtTheStore)},
                  .exit_code = 62},
        // A log that may be written is written, whatever the root is.
        CheckCase{.name = "writable_error_log_in_a_root_that_may_not_be_written",
                  .change = [](const DriveTree& tree) {
                    EmptyStore(tree);
                    tree.WriteFile("TOLVERR.LOG", "");
                    tree.Chmod("TOLVERR.LOG", 0666);
                    tree.Chmod("", 0555);
                  },
                  .told = {.files = kStoreCutShort,
                           .error_log = kWritableErrorLog,
                           .outcome = LoggedStop("the stored list", 62)},
                  .exit_code = 62,
                  .unprivileged = true,
                  .header = kHeaderOfARootThatMayNotBeWritten},
        // A shared output directory with the sticky bit: the node's user
        // may write the bulletins, owned by the board's user, through the
        // group, but may not replace them.
        CheckCase{.name = "sticky_shared_output_directory",
                  .change = [](const DriveTree& tree) {
                    for (const std::string& file : {std::string(kLockFile), FilesOf(Mode::kSysInfo).plain,
                                                    FilesOf(Mode::kSysInfo).colour}) {
                      Chown(tree, file, 0, kUnprivilegedId);
                      tree.Chmod(file, 0664);
                    }
                    Chown(tree, kOutputDir, 0, kUnprivilegedId);
                    tree.Chmod(kOutputDir, 03775);
                  },
                  .told = {.files = FilesAfterRuns(Joined({kSticky, kThreeEntries.substr(26)}), kSticky),
                           .outcome = LoggedStop("the plain bulletin", 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        CheckCase{.name = "append_only_output_directory",
                  .change = [](const DriveTree& tree) { AddAttributes(tree, kOutputDir, FS_APPEND_FL); },
                  .told = {.files = FilesAfterRuns(Joined({kThreeEntries.substr(0, 26), kAppendOnlyDirectory,
                                                           kThreeEntries.substr(26)}),
                                                   Joined({kThreeEntries.substr(0, 26), kAppendOnlyDirectory})),
                           .outcome = LoggedStop("the plain bulletin", 75)},
                  .exit_code = 75},
        CheckCase{.name = "immutable_output_directory",
                  .change = [](const DriveTree& tree) { AddAttributes(tree, kOutputDir, FS_IMMUTABLE_FL); },
                  .told = {.files = FilesAfterRuns(Joined({kThreeEntries.substr(0, 26), kImmutableDirectory,
                                                           kThreeEntries.substr(26)}),
                                                   Joined({kThreeEntries.substr(0, 26), kImmutableDirectory})),
                           .outcome = LoggedStop("the plain bulletin", 75)},
                  .exit_code = 75},
        // An append-only plain bulletin refuses only the rename over it: a
        // run keeps the new list beside it, and the call with it.
        CheckCase{.name = "append_only_plain_bulletin",
                  .change = [](const DriveTree& tree) {
                    AddAttributes(tree, FilesOf(Mode::kSysInfo).plain, FS_APPEND_FL);
                  },
                  .told = {.files = kAppendOnlyPlainBulletin,
                           .outcome = kListKeptBeside + ", log it in \\TOLVERR.LOG, and show:\n" + kListKeptNotice}},
        // The notice of the list kept is shown, and logged only where the
        // error log can be opened.
        CheckCase{.name = "append_only_plain_bulletin_and_a_link_for_the_error_log",
                  .change = [](const DriveTree& tree) {
                    LinkForTheErrorLog(tree);
                    AddAttributes(tree, FilesOf(Mode::kSysInfo).plain, FS_APPEND_FL);
                  },
                  .told = {.files = kAppendOnlyPlainBulletin,
                           .error_log = kErrorLogThatIsALink,
                           .outcome = kListKeptBeside + ", fail to log it (error 75), and show:\n" + kListKeptNotice}},
        CheckCase{.name = "immutable_colour_bulletin",
                  .change = [](const DriveTree& tree) {
                    AddAttributes(tree, FilesOf(Mode::kSysInfo).colour, FS_IMMUTABLE_FL);
                  },
                  .told = {.files = FilesAfterRuns(kThreeEntries, "a file that may be written; a run cannot replace it: "
                                                                  "the file is immutable (chattr +i)"),
                           .outcome = LoggedStop(kColourStep, 75)},
                  .exit_code = 75},
        // A lock file of another user's in an output directory anyone may
        // write may have been put there to hold every node off.
        CheckCase{.name = "lock_file_planted_in_a_directory_anyone_may_write",
                  .change = [](const DriveTree& tree) {
                    Chown(tree, kLockFile, kUnprivilegedId + 1, kUnprivilegedId + 1);
                    tree.Chmod(kLockFile, 0666);
                    tree.Chmod(kOutputDir, 0777);
                  },
                  .told = {.configuration = WithChanged(kBoardConfiguration, kOutputDirectoryWritable,
                                                        Joined({kOutputDirectoryWritable,
                                                                "; warning: anyone may create files in it"})),
                           .files = WithChanged(kStoredFiles, kLockWritable,
                                                Joined({kLockWritable,
                                                        "; a run cannot open it: the file is another user's in a "
                                                        "directory anyone may write, where anyone may have put it"})),
                           .outcome = LoggedStop("the node lock", 75)},
                  .exit_code = 75,
                  .unprivileged = true},
        // The board's group may write the stored list, but the lock file
        // is its owner's alone: another node's user would stop at the lock.
        CheckCase{.name = "lock_file_the_group_cannot_open",
                  .change = [](const DriveTree& tree) {
                    tree.Chmod(FilesOf(Mode::kSysInfo).plain, 0664);
                    tree.Chmod(kLockFile, 0600);
                  },
                  .told = {.files = kStoredFiles + "  warning: the board's group may write VORTELLA.ASC but cannot open "
                                                   "VORTELLA.LCK: a node run as another user of the group stops at the "
                                                   "lock\n",
                           .outcome = kListsDaroDira}},
        CheckCase{.name = "append_only_node_lock",
                  .change = [](const DriveTree& tree) { AddAttributes(tree, kLockFile, FS_APPEND_FL); },
                  .told = {.files = WithChanged(kStoredFiles, kLockWritable,
                                                Joined({kLockWritable, "; a run cannot open it: the file is append-only "
                                                                       "(chattr +a)"})),
                           .outcome = LoggedStop("the node lock", 75)},
                  .exit_code = 75},
        // The error log is only appended to.
        CheckCase{.name = "append_only_error_log",
                  .change = [](const DriveTree& tree) {
                    EmptyStore(tree);
                    tree.WriteFile("TOLVERR.LOG", "");
                    AddAttributes(tree, "TOLVERR.LOG", FS_APPEND_FL);
                  },
                  .told = {.files = kStoreCutShort,
                           .error_log = kWritableErrorLog,
                           .outcome = LoggedStop("the stored list", 62)},
                  .exit_code = 62},
        // A drive variable naming a directory that is not there: the run
        // finds neither its configuration nor a root to log in.
        CheckCase{.name = "drive_naming_a_missing_directory",
                  .board = &kFirstRunBoard,
                  .told = {.configuration = R"(
Configuration "VORTELLA.CFG" -> {NOWHERE/VORTELLA.CFG}: not there
)",
                           .caller_lines = "",
                           .files = "",
                           .error_log = R"(
Error log "\TOLVERR.LOG" -> {NOWHERE/TOLVERR.LOG}: not there; a run that stops with an error shows only a short report instead
)",
                           .outcome = UnloggedStop("the configuration", 76, 76,
                                                   "Path not found in line 60 of module VORTELLA at address 1000:03C0")},
                  .exit_code = 76,
                  .extra_env = {"VORTELLA_DRIVE_C=@/NOWHERE"},
                  .header = "\nDrives:\n  C: VORTELLA_DRIVE_C=@/NOWHERE -> {NOWHERE}: not there\nCurrent directory: C:\\\n"},
        // The drives as the variables map them: E: the board's, D: set
        // empty, C: not set (the host's root); F: is mapped by none.
        CheckCase{.name = "drives_as_the_variables_map_them",
                  .board = &kFirstRunBoard,
                  .config_file = Board{.bbs_dir = "F:\\BBS", .output_dir = "E:\\BBS\\TXT"}.Config(),
                  .told = {.configuration = R"(
Configuration "VORTELLA.CFG" -> {BBS/VORTELLA.CFG}: a file
  line 1, sysop count: 1 ("1" as written)
  line 2, sysop name 1: "THE SYSOP"
  line 3, BBS directory: "F:\BBS\" -> nowhere: drive F: is not mapped
  line 4, output directory: "E:\BBS\TXT\" -> {BBS/TXT}: a directory; files can be created in it
  line 5, system name: "THE ARK"
  line 6, colours: header 31 red, entries 32 green, footer 33 yellow
  line 7, list length: 20
)",
                           .caller_lines = R"(
Caller: the SYSINFO.BBS record "F:\BBS\SYSINFO.BBS" -> nowhere: drive F: is not mapped
)",
                           .files = WithChanged(kFirstRunFiles, R"("C:\BBS\TXT\")", R"("E:\BBS\TXT\")"),
                           .outcome = LoggedStop("the caller", 76, "PATH Not Found")},
                  .exit_code = 76,
                  .extra_env = {"VORTELLA_DRIVE_C", "VORTELLA_DRIVE_D=", "VORTELLA_DRIVE_E=@"},
                  .header = "\nDrives:\n  C: VORTELLA_DRIVE_C is not set: the host's root -> /: a directory; " +
                            std::string(::access("/", W_OK) == 0 ? "files" : "no file") +
                            " can be created in it\n  D: VORTELLA_DRIVE_D is empty: the drive is not mapped\n  E: "
                            "VORTELLA_DRIVE_E=@ -> {}: a directory; files can be created in it\nCurrent directory: "
                            "E:\\BBS\n"},
        // Files are made only in a directory that may be searched as well
        // as written.
        CheckCase{.name = "output_directory_not_searchable",
                  .board = &kFirstRunBoard,
                  .change = [](const DriveTree& tree) { tree.Chmod(kOutputDir, 0666); },
                  .told = {.configuration = WithChanged(kBoardConfiguration, kOutputDirectoryWritable,
                                                        "{BBS/TXT}: a directory; no file can be created in it"),
                           .files = R"(
Output directory "C:\BBS\TXT\":
  node lock "VORTELLA.LCK" -> out of reach: error 75, Path/File access error
  stored list, the plain bulletin "VORTELLA.ASC" -> out of reach: error 75, Path/File access error
  colour bulletin "VORTELLA.ANS" -> out of reach: error 75, Path/File access error
)",
                           .outcome = LoggedStop("the node lock", 75)},
                  .exit_code = 75,
                  .unprivileged = true}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The DOS paths find the host's names in any letter case, as a run finds
// them; a name that is not there keeps the case it was written in.
TEST(CheckOnPosixNames, AreTheNamesARunFinds) {
  if (RunsWrapped()) GTEST_SKIP() << "POSIX letter case";
  DriveTree tree;
  tree.WriteFile("bbs/Vortella.cfg", Board{}.Config());
  tree.WriteFile("bbs/sysinfo.bbs", HostRecord(Mode::kSysInfo, "JOHN SAMPLE"));
  tree.MakeDir("bbs/txt");
  const auto before = tree.Files();

  const RunResult check = tree.Run({.args = {"--check"}, .working_dir = "bbs"});

  EXPECT_EQ(check.Status(), "exit 0") << check.err;
  const std::string lower_case = "\nDrives:\n  C: VORTELLA_DRIVE_C=" + tree.root() + R"( -> {}: a directory; files can be created in it
Current directory: C:\bbs

Configuration "VORTELLA.CFG" -> {bbs/Vortella.cfg}: a file
  line 1, sysop count: 1 ("1" as written)
  line 2, sysop name 1: "THE SYSOP"
  line 3, BBS directory: "C:\BBS\" -> {bbs}: a directory; files can be created in it
  line 4, output directory: "C:\BBS\TXT\" -> {bbs/txt}: a directory; files can be created in it
  line 5, system name: "THE ARK"
  line 6, colours: header 31 red, entries 32 green, footer 33 yellow
  line 7, list length: 20

Caller: the SYSINFO.BBS record "C:\BBS\SYSINFO.BBS" -> {bbs/sysinfo.bbs}: a file
  name: "JOHN SAMPLE" (11 bytes)

Output directory "C:\BBS\TXT\":
  node lock "VORTELLA.LCK" -> {bbs/txt/VORTELLA.LCK}: not there; a run makes it
  stored list, the plain bulletin "VORTELLA.ASC" -> {bbs/txt/VORTELLA.ASC}: not there; a first run starts a new list
  colour bulletin "VORTELLA.ANS" -> {bbs/txt/VORTELLA.ANS}: not there; a run makes it
)";
  EXPECT_TRUE(SameBytes(InTree(tree, Report({lower_case, kNoErrorLog, R"(
A run would start a new list with "JOHN SAMPLE" and write both bulletins.
)"})),
                        check.out));
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

}  // namespace
}  // namespace vortella::e2e
