// End-to-end on a real display: the program runs in a tmux pane of 80 columns
// and 25 rows, so the screen operations act on a terminal, and the pane's
// contents and cursor are read back when the program has ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/drive_tree.h"
#include "e2e/wrapped_program.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

using std::chrono::milliseconds;

constexpr char kTmux[] = "/usr/bin/tmux";
constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kSession[] = "vortella";

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// An empty pane as capture-pane prints it, with the given rows (1-based)
// filled in.
std::string Screen(const std::vector<std::pair<int, std::string>>& rows, int height = 25) {
  std::vector<std::string> lines(static_cast<std::size_t>(height));
  for (const auto& [row, text] : rows) lines.at(row - 1) = text;
  std::string screen;
  for (const std::string& line : lines) screen.append(line).append("\n");
  return screen;
}

const std::pair<int, std::string> kBannerRow1 = {
    1, "VORTELLA.EXE  Last Callers Bulletin by Tolv Brasker  Made with C++"};
const std::pair<int, std::string> kBannerRow2 = {
    2, "VER 4.0  COMMENTS - FIDO 1:234/567 OR BBS 555-555-0142"};

struct PaneOptions {
  std::string working_dir;          // in the drive tree
  std::vector<std::string> args = {};
  bool unprivileged = false;
  bool stdin_from_null = false;
  std::string stdout_file = {};     // host path; "" leaves it on the pane
  int delay_ms = 0;                 // before the program starts
  bool interrupt_ignored = false;   // the program started with SIGINT ignored
  int rows = 25;                    // of the pane, which is 80 columns wide
};

// The vortella executable in a pane of a tmux server of our own (private
// socket and directory), with the drive tree's environment and the frozen
// clock. The server is killed when the pane goes away.
class TmuxPane {
 public:
  TmuxPane(const DriveTree& tree, const PaneOptions& options) {
    std::ofstream(dir_.path() + "/tmux.conf") << "set -g status off\n";
    // The inner shell writes its process id and becomes the program, so that
    // libfaketime's leftovers can be found by that id afterwards.
    std::string program = "echo $$ > " + ShellQuoted(File("pid")) + ";";
    if (options.interrupt_ignored) program.append(" trap '' INT;");
    program.append(" exec");
    if (options.unprivileged) {
      program.append(" ").append(kSetpriv).append(" --reuid 65534 --regid 65534 --clear-groups");
    }
    program.append(" env -i");
    std::vector<std::string> env = tree.BaseEnvironment();
    for (std::string& setting : DriveTree::FrozenClockEnvironment(kDefaultTime)) {
      env.push_back(std::move(setting));
    }
    const std::string tested = TestedProgram();
    std::vector<std::string> argv = {options.unprivileged ? UnprivilegedCopy(tested) : tested};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    ThroughEmulator(argv, env);
    for (const std::string& word : env) program.append(" ").append(ShellQuoted(word));
    for (const std::string& word : argv) program.append(" ").append(ShellQuoted(word));
    if (options.stdin_from_null) program.append(" < /dev/null");
    if (!options.stdout_file.empty()) program.append(" > ").append(ShellQuoted(options.stdout_file));

    std::string command = "cd " + ShellQuoted(tree.HostPath(options.working_dir));
    command.append(" && stty -g > ").append(ShellQuoted(File("stty.before")));
    // The pane's terminal is the unprivileged user's own, as a login's is.
    if (options.unprivileged) command.append(" && chown 65534 \"$(tty)\"");
    if (options.delay_ms > 0) {
      command.append(" && sleep ").append(std::to_string(options.delay_ms / 1000.0));
    }
    command.append(" && sh -c ").append(ShellQuoted(program));
    command.append("; echo $? > ").append(ShellQuoted(File("rc.tmp")));
    command.append("; stty -g > ").append(ShellQuoted(File("stty.after")));
    command.append("; mv ").append(ShellQuoted(File("rc.tmp"))).append(" ");
    command.append(ShellQuoted(File("rc"))).append("; sleep 60");

    const RunResult started =
        Tmux({"new-session", "-d", "-x", "80", "-y", std::to_string(options.rows), "-s", kSession,
              command});
    EXPECT_EQ(started.Status(), "exit 0") << "tmux new-session: " << started.err;
  }

  ~TmuxPane() {
    const std::string pid = ReadWhole(File("pid"));
    Tmux({"kill-server"});
    if (!pid.empty()) RemoveFakeTimeLeftovers(std::stoi(pid));
  }

  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Waits until the program has ended; false when it has not within time.
  bool WaitForEnd(milliseconds time) const {
    return WaitUntil(time, [&] { return Exists(File("rc")); });
  }
  bool Ended() const { return Exists(File("rc")); }
  // Waits until the text is on the screen.
  bool WaitForText(milliseconds time, const std::string& text) const {
    return WaitUntil(time, [&] { return Screen().find(text) != std::string::npos; });
  }

  std::string ExitCode() const { return ReadWhole(File("rc")); }
  bool TerminalSettingsKept() const {
    return ReadWhole(File("stty.before")) == ReadWhole(File("stty.after"));
  }
  std::string Screen() const { return Tmux({"capture-pane", "-p", "-t", kSession}).out; }
  // "column row", both counted from 0.
  std::string Cursor() const {
    return Tmux({"display-message", "-p", "-t", kSession, "#{cursor_x} #{cursor_y}"}).out;
  }
  void SendKeys(const std::string& keys) const {
    Tmux({"send-keys", "-t", kSession, "-l", keys});
  }
  // Sends the signal to the program alone (not to the shell around it).
  void Signal(int signal_number) const {
    const std::string pid = ReadWhole(File("pid"));
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(::kill(std::stoi(pid), signal_number), 0);
  }

 private:
  std::string File(const char* name) const { return dir_.path() + "/" + name; }

  template <typename Condition>
  static bool WaitUntil(milliseconds time, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }

  RunResult Tmux(std::vector<std::string> words) const {
    ProcessOptions process;
    process.argv = {kTmux, "-L", "vortella-e2e", "-f", File("tmux.conf")};
    process.argv.insert(process.argv.end(), words.begin(), words.end());
    process.env = {"PATH=/usr/bin:/bin", "TMUX_TMPDIR=" + dir_.path(), "TERM=xterm"};
    process.working_dir = dir_.path();
    return RunProcess(process);
  }

  TempDir dir_;
};

// A wrapped program (wine) draws the screen through a console of its own, so
// only a native one is watched in the pane.
bool CanUseTmux() { return ::access(kTmux, X_OK) == 0 && !RunsWrapped(); }

// The colour check's two lines stand on rows 8 and 9 under the banner on rows
// 1 and 2, nothing else is on the screen, and the cursor ends on row 10,
// column 1.
TEST(E2eScreen, ColourCheckOnAnEightyByTwentyFiveDisplay) {
  if (!CanUseTmux()) GTEST_SKIP() << "needs tmux and a native program";
  DriveTree tree;
  tree.WriteFile("BBS/VORTELLA.CFG",
                 ConfigText({"1", "THE SYSOP", "C:\\BBS", "C:\\BBS\\TXT", "BOARD", "129", "20"}));
  const auto before = tree.Files();
  TmuxPane pane(tree, {.working_dir = "BBS"});

  ASSERT_TRUE(pane.WaitForEnd(milliseconds(10000))) << pane.Screen();

  EXPECT_EQ(pane.ExitCode(), "1\n");
  EXPECT_TRUE(SameBytes(Screen({kBannerRow1, kBannerRow2,
                                {8, "INVALID COLOR!  1 TO 7 ARE VALID"},
                                {9, "ex. 123 is valid  ex. 129 is invalid because of the 9"}}),
                        pane.Screen()));
  EXPECT_EQ(pane.Cursor(), "0 9\n") << "column and row from 0: row 10, column 1 expected";
  EXPECT_TRUE(pane.TerminalSettingsKept());
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

// On a screen of 7 rows the error position does not exist: placing the cursor
// there raises 5, and so does the trap's own attempt, which ends the run with
// the fatal report right under the banner. The log is never reached.
TEST(E2eScreen, ErrorPositionBeyondTheScreenEndsInTheFatalReport) {
  if (!CanUseTmux()) GTEST_SKIP() << "needs tmux and a native program";
  DriveTree tree;
  tree.WriteFile("BBS/VORTELLA.CFG",
                 ConfigText({"1", "THE SYSOP", "C:\\BBS", "C:\\BBS\\TXT", "BOARD", "129", "20"}));
  const auto before = tree.Files();
  TmuxPane pane(tree, {.working_dir = "BBS", .stdin_from_null = true, .rows = 7});

  ASSERT_TRUE(pane.WaitForEnd(milliseconds(10000))) << pane.Screen();

  EXPECT_EQ(pane.ExitCode(), "5\n");
  const std::string screen = pane.Screen();
  const std::string banner = std::string(kBannerRow1.second) + "\n" + kBannerRow2.second + "\n\n";
  EXPECT_TRUE(SameBytes(banner, screen.substr(0, banner.size())));
  const std::string rest = screen.substr(std::min(banner.size(), screen.size()));
  EXPECT_TRUE(std::regex_match(rest, std::regex("Illegal function call in line [0-9]+ of module "
                                                "VORTELLA at address [0-9A-Fa-f]{4}:[0-9A-Fa-f]{4}"
                                                "\n\n\n\n")))
      << "rows 4 to 7: \"" << Escaped(rest) << "\"";
  EXPECT_EQ(pane.Cursor(), "0 4\n") << "column and row from 0: row 5, column 1 expected";
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

// The missing configuration with a read-only log, run by its unprivileged
// owner. The trap has placed the cursor on row 8 when the log refuses to
// open, so the fatal report's line stands on row 9.
class E2eFatalReportOnTheDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanUseTmux()) GTEST_SKIP() << "needs tmux and a native program";
    if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
    tree_.MakeDir("BBS");
    tree_.WriteFile("TOLVERR.LOG", "EARLIER\r\n", 0444);
    before_ = tree_.Files();
  }

  // The screen with the report's line on row 9 checked and set aside.
  std::string ScreenWithoutReport(std::string screen) const {
    std::size_t row9 = 0;
    for (int row = 1; row < 9; ++row) row9 = screen.find('\n', row9) + 1;
    const std::size_t end = screen.find('\n', row9);
    const std::string report = screen.substr(row9, end - row9);
    EXPECT_TRUE(std::regex_match(report,
                                 std::regex("Path/File access error in line [0-9]+ of module "
                                            "VORTELLA at address [0-9A-Fa-f]{4}:[0-9A-Fa-f]{4}")))
        << "row 9: \"" << report << "\"";
    return screen.replace(row9, end - row9, "<report>");
  }

  DriveTree tree_;
  std::map<std::string, std::string> before_;
};

// With both standard input and output on the terminal the report asks for a
// key and waits for it: keys typed before the program started are thrown
// away, the key is not echoed, and the terminal is left as it was found.
TEST_F(E2eFatalReportOnTheDisplay, WaitsForAKeyWhenInputAndOutputAreTheTerminal) {
  TmuxPane pane(tree_, {.working_dir = "BBS", .unprivileged = true, .delay_ms = 300});
  pane.SendKeys("a");  // typed ahead, during the delay

  ASSERT_TRUE(pane.WaitForText(milliseconds(10000), "Hit any key")) << pane.Screen();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(pane.Ended()) << "ended without a key";
  pane.SendKeys("x");
  ASSERT_TRUE(pane.WaitForEnd(milliseconds(5000))) << pane.Screen();

  EXPECT_EQ(pane.ExitCode(), "53\n");
  EXPECT_TRUE(SameBytes(Screen({kBannerRow1, kBannerRow2, {9, "<report>"},
                                {11, "Hit any key to return to system"}}),
                        ScreenWithoutReport(pane.Screen())));
  EXPECT_EQ(pane.Cursor(), "0 11\n") << "column and row from 0: row 12, column 1 expected";
  EXPECT_TRUE(pane.TerminalSettingsKept());
  EXPECT_TRUE(SameFiles(before_, tree_.Files()));
}

// A run stopped while it waits for the key (Ctrl+C, the board ending it,
// the sysop's terminal closing) ends as the signal says, and leaves the
// terminal as it was found: echo and line editing back on.
TEST_F(E2eFatalReportOnTheDisplay, KeyWaitEndedByASignalLeavesTheTerminalAsFound) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    TmuxPane pane(tree_, {.working_dir = "BBS", .unprivileged = true});
    ASSERT_TRUE(pane.WaitForText(milliseconds(10000), "Hit any key")) << pane.Screen();
    std::this_thread::sleep_for(milliseconds(300));

    pane.Signal(signal_number);
    ASSERT_TRUE(pane.WaitForEnd(milliseconds(5000))) << pane.Screen();

    EXPECT_EQ(pane.ExitCode(), std::to_string(128 + signal_number) + "\n");
    EXPECT_TRUE(pane.TerminalSettingsKept());
    EXPECT_TRUE(SameFiles(before_, tree_.Files()));
  }
}

// A signal the program was started to ignore (as a shell starts a job in the
// background) stays ignored while it waits.
TEST_F(E2eFatalReportOnTheDisplay, KeyWaitKeepsAnIgnoredSignalIgnored) {
  TmuxPane pane(tree_, {.working_dir = "BBS", .unprivileged = true, .interrupt_ignored = true});
  ASSERT_TRUE(pane.WaitForText(milliseconds(10000), "Hit any key")) << pane.Screen();
  std::this_thread::sleep_for(milliseconds(300));

  pane.Signal(SIGINT);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(pane.Ended()) << "ended by an ignored signal";
  pane.SendKeys("x");
  ASSERT_TRUE(pane.WaitForEnd(milliseconds(5000))) << pane.Screen();

  EXPECT_EQ(pane.ExitCode(), "53\n");
  EXPECT_TRUE(pane.TerminalSettingsKept());
}

TEST_F(E2eFatalReportOnTheDisplay, DoesNotWaitWithInputRedirected) {
  TmuxPane pane(tree_, {.working_dir = "BBS", .unprivileged = true, .stdin_from_null = true});

  ASSERT_TRUE(pane.WaitForEnd(milliseconds(5000))) << pane.Screen();

  EXPECT_EQ(pane.ExitCode(), "53\n");
  EXPECT_TRUE(SameBytes(Screen({kBannerRow1, kBannerRow2, {9, "<report>"}}),
                        ScreenWithoutReport(pane.Screen())));
  EXPECT_EQ(pane.Cursor(), "0 9\n") << "column and row from 0: row 10, column 1 expected";
  EXPECT_TRUE(SameFiles(before_, tree_.Files()));
}

TEST_F(E2eFatalReportOnTheDisplay, DoesNotWaitWithOutputRedirected) {
  TempDir out;
  const std::string out_file = out.path() + "/out";
  TmuxPane pane(tree_, {.working_dir = "BBS", .unprivileged = true, .stdout_file = out_file});

  ASSERT_TRUE(pane.WaitForEnd(milliseconds(5000))) << pane.Screen();

  EXPECT_EQ(pane.ExitCode(), "53\n");
  EXPECT_TRUE(IsFatalReport(ReadWhole(out_file), kBanner, "Path/File access error"));
  // Standard error, still the terminal, shows the one line of the stop,
  // wrapped at the pane's 80 columns (which show no blanks at a row's end).
  const std::string line = "vortella: ERROR # 53: VORTELLA.CFG (" + tree_.HostPath("BBS/VORTELLA.CFG") +
                           "): cannot be opened: No such file or directory; reporting it met ERROR # 75: "
                           "\\TOLVERR.LOG (" + tree_.HostPath("TOLVERR.LOG") +
                           "): cannot be opened for appending: Permission denied";
  std::vector<std::pair<int, std::string>> rows;
  for (std::size_t at = 0; at < line.size(); at += 80) {
    std::string row = line.substr(at, 80);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.emplace_back(at / 80 + 1, row);
  }
  EXPECT_TRUE(SameBytes(Screen(rows), pane.Screen()));
  EXPECT_TRUE(pane.TerminalSettingsKept());
  EXPECT_TRUE(SameFiles(before_, tree_.Files()));
}

// A run waiting for the sysop's key in the fatal report holds nothing
// another node needs: meanwhile the next node's call is recorded in the same
// output directory at once. Node 1's list (LASTUSER mode) is empty, which
// stops it with error 62 once it holds the lock, and the log it cannot write.
TEST(E2eScreen, KeyWaitOfTheFatalReportHoldsNoLock) {
  if (!CanUseTmux()) GTEST_SKIP() << "needs tmux and a native program";
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as the unprivileged user";
  DriveTree tree;
  tree.WriteFile("TOLVERR.LOG", "EARLIER\r\n", 0444);
  tree.WriteFile("TXT/VORTELLA.BBS", "");
  for (const char* node : {"NODE1", "NODE2"}) {
    tree.WriteFile(std::string(node) + "/VORTELLA.CFG",
                   ConfigText({"0", std::string("C:\\") + node, "C:\\TXT", "THE ARK", "123", "20"}));
  }
  tree.WriteFile("NODE1/LASTUSER.BBS", "DARO DIRA");
  std::string sysinfo = std::string(4, '\0') + "\x0a" + "RURAD RODA";
  tree.WriteFile("NODE2/SYSINFO.BBS", sysinfo);
  TmuxPane pane(tree, {.working_dir = "NODE1", .args = {":O"}, .unprivileged = true});
  ASSERT_TRUE(pane.WaitForText(milliseconds(10000), "Hit any key")) << pane.Screen();

  const auto started = std::chrono::steady_clock::now();
  const RunResult node2 = tree.Run({.working_dir = "NODE2", .unprivileged = true, .timeout_ms = 15000});
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_TRUE(SameBytes(std::string(kBanner) + " \r\n \r\n03-14-1996 22:17:05 RURAD RODA\r\n", node2.out));
  EXPECT_LT(took, milliseconds(3000));
  EXPECT_FALSE(pane.Ended());
  pane.SendKeys("x");
  EXPECT_TRUE(pane.WaitForEnd(milliseconds(5000))) << pane.Screen();
}

}  // namespace
}  // namespace vortella::e2e
