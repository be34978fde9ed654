// The board of the reliability tests and the runs of vortella_faulty on it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {

// The board: configuration and SYSINFO.BBS in BBS, the bulletins in BBS\TXT.
inline constexpr char kPlain[] = "BBS/TXT/VORTELLA.ASC";
inline constexpr char kColour[] = "BBS/TXT/VORTELLA.ANS";
inline constexpr char kLog[] = "TOLVERR.LOG";
inline constexpr char kLock[] = "BBS/TXT/VORTELLA.LCK";
// The hidden name under which a bulletin's new content waits for its rename.
inline constexpr char kStandInPattern[] = "BBS/TXT/\\.VORTELLA\\.(ASC|ANS)\\.vortella-new";
inline constexpr int kListLength = 50;

// The bulletins of the board holding these entries, newest first.
inline std::string PlainBulletinOf(const std::vector<std::string>& entries) {
  return PlainBulletin(Mode::kSysInfo, SmallBoard(kListLength), entries);
}
inline std::string ColourBulletinOf(const std::vector<std::string>& entries) {
  return ColourBulletin(Mode::kSysInfo, SmallBoard(kListLength), entries);
}

// What the board holds before the run.
struct BoardState {
  std::vector<std::string> stored;  // the entries of the stored list; none on a first run
  bool first_run = true;
};

inline void SetUpBoard(const DriveTree& tree, const BoardState& board, std::string_view caller) {
  tree.WriteFile("BBS/VORTELLA.CFG", SmallBoard(kListLength).Config());
  tree.WriteFile("BBS/SYSINFO.BBS", HostRecord(Mode::kSysInfo, caller));
  tree.MakeDir("BBS/TXT");
  tree.WriteFile(kLock, "");  // the node lock, left by an earlier run
  if (!board.first_run) {
    tree.WriteFile(kPlain, PlainBulletinOf(board.stored));
    tree.WriteFile(kColour, ColourBulletinOf(board.stored));
  }
}

struct FaultyRun {
  RunResult result;
  int operations = -1;
  std::vector<std::string> failed;  // the kinds of the operations that failed, in order
  std::vector<std::string> trace;   // the kinds of all counted operations, in order
};

inline FaultyRun RunFaulty(const DriveTree& tree, const std::string& plan) {
  ProcessOptions process;
  process.argv = {VORTELLA_FAULTY_EXE};
  process.env = tree.BaseEnvironment();
  // The faulty host freezes the clock itself: no clock library is preloaded.
  process.env.push_back(std::string("VORTELLA_FAULT_TIME=") + kDefaultTime);
  if (!plan.empty()) process.env.push_back("VORTELLA_FAULT=" + plan);
  process.working_dir = tree.HostPath("BBS");
  ThroughEmulator(process.argv, process.env);
  FaultyRun run;
  run.result = RunProcess(process);
  std::smatch report;
  static const std::regex kReport("faulty-host operations=([0-9]+) failed=([a-z,-]+) trace=([a-z,-]*)\n$");
  if (std::regex_search(run.result.err, report, kReport)) {
    run.operations = std::stoi(report[1]);
    std::string kinds = report[2];
    std::size_t start = 0;
    while (kinds != "none" && start <= kinds.size()) {
      std::size_t comma = kinds.find(',', start);
      if (comma == std::string::npos) comma = kinds.size();
      run.failed.push_back(kinds.substr(start, comma - start));
      start = comma + 1;
    }
    std::stringstream trace(report[3]);
    for (std::string kind; std::getline(trace, kind, ',');) run.trace.push_back(kind);
  }
  return run;
}

// Starts the program in the directory with exactly this environment and its
// standard streams on /dev/null, and returns at once with its process id.
inline pid_t StartQuietly(const char* program_path, const std::string& directory, std::vector<std::string> env) {
  std::vector<std::string> args = {program_path};
  ThroughEmulator(args, env);
  std::vector<char*> env_pointers;
  for (std::string& setting : env) env_pointers.push_back(setting.data());
  env_pointers.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(127);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execve(argv[0], argv.data(), env_pointers.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace vortella::e2e
