// End-to-end: inputs of any size. A stored bulletin, a host file, a drop
// file and a configuration far larger than anything the program writes, and
// files with no line end at all: every run finishes, in bounded memory, reads
// no further into a file than it needs and takes time in proportion to what
// it must scan.
//
// Each big run is held against a reference run on the same input cut down to
// what the program needs: standard output and the files it writes must be the
// same bytes, and the bytes read (the child's rchar in /proc/<pid>/io, taken
// before it is reaped) may differ by no more than the channel buffers still
// in flight. Peak memory is the child's ru_maxrss from wait4.
//
// These runs write gigabytes and take seconds, so they run only when
// VORTELLA_BIG_INPUTS=1 is set (CI does, once, on the plain build):
//   VORTELLA_BIG_INPUTS=1 build/tests/vortella_tests --gtest_filter='BigInput*'
// Under the sanitizers memory and time mean nothing; the tests skip there.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "e2e/wrapped_program.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORTELLA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define VORTELLA_SANITIZED 1
#endif
#endif

namespace vortella::e2e {
namespace {

constexpr std::uint64_t kGigabyte = 1ull << 30;
constexpr std::uint64_t kMegabyte = 1ull << 20;
constexpr long kPeakRssLimitKb = 4 * 1024;
constexpr char kTimeProgram[] = "/usr/bin/time";
// Bytes a run may read past what it needs: the rest of the 512-byte buffer
// that holds the last line it needs, and one more buffer when that line's CR
// ends a buffer and the byte after it is looked at for an LF.
constexpr std::uint64_t kReadAheadLimit = 2 * 512;

#ifdef VORTELLA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool BigInputsWanted() {
  const char* wanted = std::getenv("VORTELLA_BIG_INPUTS");
  return wanted != nullptr && std::string_view(wanted) == "1";
}

// The files of one test are written under /tmp; a machine with less room than
// they need cannot run them.
constexpr std::uint64_t kRoomNeeded = 3 * (1ull << 30);

bool RoomForBigInputs() {
  struct statvfs disk {};
  return ::statvfs("/tmp", &disk) == 0 &&
         static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= kRoomNeeded;
}

#define SKIP_UNLESS_BIG_INPUTS()                                                        \
  do {                                                                                  \
    if (!BigInputsWanted()) GTEST_SKIP() << "set VORTELLA_BIG_INPUTS=1 to run";         \
    if (kSanitized) GTEST_SKIP() << "memory and time are measured on the plain build";  \
    if (RunsEmulated()) GTEST_SKIP() << "memory and bytes read would be the emulator's"; \
    if (!RoomForBigInputs()) GTEST_SKIP() << "less than 3 GB free under /tmp";         \
    ASSERT_EQ(::access(kTimeProgram, X_OK), 0) << kTimeProgram << " (package time) is needed"; \
  } while (false)

// One run of the program with what it cost.
struct MeasuredRun {
  std::string status;            // "exit 0", "signal 9", "timed out"
  std::string out;               // standard output
  std::string err;               // standard error
  long peak_rss_kb = 0;          // ru_maxrss of the child
  std::uint64_t bytes_read = 0;  // rchar: every byte its reads returned
  double seconds = 0;
};

std::uint64_t BytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/" << pid << "/io";
  return 0;
}

// Runs the program in the tree with the frozen clock, standard output to a
// file, and measures it. Peak memory: a child's ru_maxrss also counts what
// the process held before its exec, so the program is started by the small
// /usr/bin/time (through /usr/bin/env, which adds the clock settings), never
// forked straight from this big test process; time reports the figure. Bytes
// read: the reaped program's I/O counts are added to time's, and time's own
// are the same in every run, so the figures of two runs compare; they are
// taken from /proc while time is a zombie, before it is reaped.
MeasuredRun RunMeasured(const DriveTree& tree, const std::string& working_dir,
                        std::vector<std::string> args = {}, int timeout_seconds = 120) {
  TempDir scratch;
  const std::string out_path = scratch.path() + "/stdout";
  const std::string err_path = scratch.path() + "/stderr";
  const std::string rss_path = scratch.path() + "/rss";
  std::vector<std::string> argv{kTimeProgram, "-f", "%M", "-o", rss_path, "/usr/bin/env"};
  for (std::string& setting : DriveTree::FrozenClockEnvironment(kDefaultTime)) argv.push_back(setting);
  argv.push_back(VORTELLA_EXE);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = tree.BaseEnvironment();
  std::vector<char*> argv_pointers, env_pointers;
  for (std::string& text : argv) argv_pointers.push_back(text.data());
  for (std::string& text : env) env_pointers.push_back(text.data());
  argv_pointers.push_back(nullptr);
  env_pointers.push_back(nullptr);
  const std::string directory = tree.HostPath(working_dir);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  MeasuredRun run;
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return run;
  }
  const auto deadline = start + std::chrono::seconds(timeout_seconds);
  bool timed_out = false;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      timed_out = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.bytes_read = BytesReadBy(pid);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // time puts "Command exited with non-zero status N" before the figure
  // when the program fails: the figure is the last line.
  std::ifstream rss(rss_path);
  std::string line, last;
  while (std::getline(rss, line)) last = line;
  if (std::sscanf(last.c_str(), "%ld", &run.peak_rss_kb) != 1) ADD_FAILURE() << "no peak memory figure from " << kTimeProgram;
  if (timed_out) {
    RemoveFakeTimeLeftovers(pid);
    run.status = "timed out";
  } else if (WIFEXITED(status)) {
    run.status = "exit " + std::to_string(WEXITSTATUS(status));
  } else {
    run.status = "signal " + std::to_string(WTERMSIG(status));
  }
  std::ifstream out(out_path, std::ios::binary);
  run.out.assign(std::istreambuf_iterator<char>(out), {});
  std::ifstream err(err_path, std::ios::binary);
  run.err.assign(std::istreambuf_iterator<char>(err), {});
  return run;
}

// The figures of a run, for the log of the test.
void Report(const char* what, const MeasuredRun& run) {
  std::printf("[ figures  ] %-44s peak RSS %5ld KB, read %12llu bytes, %7.3f s\n", what, run.peak_rss_kb,
              static_cast<unsigned long long>(run.bytes_read), run.seconds);
}

// The big run against its reference: same output, memory bounded, reads at
// most read_ahead bytes more than the reference (which read what it needs).
void ExpectSameRunInBoundedMemory(const MeasuredRun& reference, const MeasuredRun& big, std::uint64_t read_ahead) {
  EXPECT_EQ(big.status, "exit 0");
  EXPECT_EQ(reference.status, "exit 0");
  EXPECT_TRUE(SameBytes(reference.out, big.out));
  EXPECT_LT(big.peak_rss_kb, kPeakRssLimitKb);
  EXPECT_LE(big.bytes_read, reference.bytes_read + read_ahead)
      << "read " << big.bytes_read - reference.bytes_read << " bytes more than needed";
}

// Writes bytes at the end of the file, creating it.
void AppendBytes(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::app);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

// Appends copies of the chunk until the file holds at least size bytes.
void AppendRepeated(const std::string& path, std::string_view chunk, std::uint64_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::app);
  for (auto have = static_cast<std::uint64_t>(file.tellp()); have < size; have += chunk.size()) {
    file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  ASSERT_TRUE(file.good()) << path;
}

// Extends the file to size bytes with a hole, which reads as zero bytes.
void ExtendSparse(const std::string& path, std::uint64_t size) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

std::uint64_t FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

std::string Repeated(char byte, std::uint64_t count) { return std::string(count, byte); }

// A board: C:\BBS holds the configuration and the host file, C:\BBS\TXT the
// bulletins.
void WriteBoard(const DriveTree& tree, std::string_view caller) {
  tree.WriteFile("BBS/VORTELLA.CFG", ConfigText({"0", "C:\\BBS", "C:\\BBS\\TXT", "BIG BOARD", "123", "50"}));
  std::string record("\0\0\0\0", 4);
  record += static_cast<char>(caller.size());
  record += caller;
  tree.WriteFile("BBS/SYSINFO.BBS", record);
  tree.MakeDir("BBS/TXT");
}

std::string EntryLine(int number) {
  char line[64];
  std::snprintf(line, sizeof line, "03-13-1996 10:%02d:00 CALLER %02d\r\n", number % 60, number);
  return line;
}

// The head of a stored list that fills every slot: the header, the blank
// line and 53 entry lines, the lines a run reads; then what it must never
// read: 7 more entries and the footer.
std::string StoreNeeded() {
  std::string text = "\fVer 4.0  Last 50 CALLERS on BIG BOARD\r\n \r\n";
  for (int number = 1; number <= 53; ++number) text += EntryLine(number);
  return text;
}

std::string StoreRest() {
  std::string text;
  for (int number = 54; number <= 60; ++number) text += EntryLine(number);
  return text + "\r\nPress (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567\x01\r\n";
}

// The bulletins and the log a run leaves, by name.
std::string Written(const DriveTree& tree, std::string_view relative) {
  return tree.Exists(relative) ? tree.ReadFile(relative) : std::string("<missing>");
}

void ExpectSameWritten(const DriveTree& reference, const DriveTree& big, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    EXPECT_TRUE(SameBytes(Written(reference, name), Written(big, name))) << name;
  }
}

// A gigabyte stored list is read as far as its last slot and no further,
// whether the rest is a hole or real entry lines.
TEST(BigInput, StoredListOfAGigabyteIsReadOnlyToItsLastSlot) {
  SKIP_UNLESS_BIG_INPUTS();
  DriveTree reference;
  WriteBoard(reference, "NEW CALLER");
  reference.WriteFile("BBS/TXT/VORTELLA.ASC", StoreNeeded());
  const MeasuredRun small = RunMeasured(reference, "BBS");
  Report("stored list, the 55 lines needed", small);

  std::string lines;
  for (int number = 0; lines.size() < kMegabyte; ++number) lines += EntryLine(number % 100);
  for (const bool sparse : {true, false}) {
    SCOPED_TRACE(sparse ? "rest of the gigabyte a hole" : "rest of the gigabyte entry lines");
    DriveTree tree;
    WriteBoard(tree, "NEW CALLER");
    const std::string store = tree.HostPath("BBS/TXT/VORTELLA.ASC");
    AppendBytes(store, StoreNeeded() + StoreRest());
    if (sparse) {
      ExtendSparse(store, kGigabyte);
    } else {
      AppendRepeated(store, lines, kGigabyte);
    }
    ASSERT_GE(FileSize(store), kGigabyte);
    // Held open here, the old store keeps its blocks when the run replaces
    // it, so the time measured is the program's, not the file system's
    // freeing them. (A second name would have the store refused.)
    const int kept = ::open(store.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 0);

    const MeasuredRun big = RunMeasured(tree, "BBS");
    ::close(kept);
    Report(sparse ? "stored list of 1 GB, sparse" : "stored list of 1 GB, real lines", big);
    ExpectSameRunInBoundedMemory(small, big, kReadAheadLimit);
    EXPECT_LT(big.seconds, small.seconds + 1.0);
    ExpectSameWritten(reference, tree, {"BBS/TXT/VORTELLA.ASC", "BBS/TXT/VORTELLA.ANS", "TOLVERR.LOG"});
  }
}

// A stored list without a single line end is one line: all of it must be
// scanned to find where that line ends, in bounded memory and in time that
// grows with the size, before the second line is found missing (error 62).
TEST(BigInput, StoredListWithNoLineEndIsScannedInBoundedMemory) {
  SKIP_UNLESS_BIG_INPUTS();
  DriveTree reference;
  WriteBoard(reference, "NEW CALLER");
  reference.WriteFile("BBS/TXT/VORTELLA.ASC", "");
  const MeasuredRun small = RunMeasured(reference, "BBS");

  std::vector<MeasuredRun> runs;
  for (const std::uint64_t size : {kGigabyte / 10, kGigabyte}) {
    DriveTree tree;
    WriteBoard(tree, "NEW CALLER");
    const std::string store = tree.HostPath("BBS/TXT/VORTELLA.ASC");
    AppendBytes(store, "");
    ExtendSparse(store, size);
    runs.push_back(RunMeasured(tree, "BBS"));
    Report(size == kGigabyte ? "stored list of 1 GB, no line end" : "stored list of 100 MB, no line end", runs.back());
    EXPECT_EQ(runs.back().status, "exit 62");
    EXPECT_TRUE(SameBytes(small.out, runs.back().out));
    EXPECT_EQ(runs.back().err, "vortella: ERROR # 62: C:\\BBS\\TXT\\VORTELLA.ASC (" + store +
                                   "): cannot be read: Input past end of file\n");
    EXPECT_TRUE(SameBytes(std::string(kBanner) + " \r\n \r\n" + ScreenErrorLine(62), runs.back().out));
    EXPECT_LT(runs.back().peak_rss_kb, kPeakRssLimitKb);
    EXPECT_GE(runs.back().bytes_read, size);
    ExpectSameWritten(reference, tree, {"BBS/TXT/VORTELLA.ANS", "TOLVERR.LOG"});
    EXPECT_EQ(FileSize(store), size) << "the stored list is left as it was";
  }
  // Ten times the bytes, at most about ten times the time (a quadratic scan
  // would take a hundred times as long).
  EXPECT_LT(runs[1].seconds, 20 * runs[0].seconds + 1.0);
}

// A gigabyte host file is read for its record only, in both modes, and is
// left as it was.
TEST(BigInput, HostFileOfAGigabyteIsReadOnlyForItsRecord) {
  SKIP_UNLESS_BIG_INPUTS();
  struct Mode {
    const char* host_file;
    std::string record;
    std::vector<std::string> args;
    std::vector<std::string> written;
  };
  std::string sys_info("\0\0\0\0\x0aBIG CALLER", 15);
  sys_info.resize(40, '\0');
  std::string last_user("BIG CALLER", 10);
  last_user.resize(36, '\0');
  const Mode modes[] = {
      {"BBS/SYSINFO.BBS", sys_info, {}, {"BBS/TXT/VORTELLA.ASC", "BBS/TXT/VORTELLA.ANS", "TOLVERR.LOG"}},
      {"BBS/LASTUSER.BBS", last_user, {":O"}, {"BBS/TXT/VORTELLA.BBS", "BBS/TXT/VORTELLA.GBS", "TOLVERR.LOG"}},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.host_file);
    DriveTree reference;
    WriteBoard(reference, "UNUSED");
    reference.WriteFile(mode.host_file, mode.record);
    const MeasuredRun small = RunMeasured(reference, "BBS", mode.args);

    DriveTree tree;
    WriteBoard(tree, "UNUSED");
    const std::string host_file = tree.HostPath(mode.host_file);
    tree.WriteFile(mode.host_file, mode.record + "the rest of the file is never read");
    ExtendSparse(host_file, kGigabyte);
    const MeasuredRun big = RunMeasured(tree, "BBS", mode.args);
    Report(mode.args.empty() ? "SYSINFO.BBS of 1 GB" : "LASTUSER.BBS of 1 GB", big);

    ExpectSameRunInBoundedMemory(small, big, 0);
    EXPECT_LT(big.seconds, small.seconds + 1.0);
    ExpectSameWritten(reference, tree, mode.written);
    EXPECT_EQ(FileSize(host_file), kGigabyte) << "the host file is left as it was";
  }
}

// Lines of 100 MB in the configuration: a sysop name and the list-length
// line are read whole (only their first 32767 bytes are kept), a line after
// the list-length line is never read. Time grows with the lines read.
TEST(BigInput, ConfigurationWithLinesOf100MegabytesIsReadToTheListLengthLine) {
  SKIP_UNLESS_BIG_INPUTS();
  auto config = [](std::uint64_t line_size) {
    return ConfigText({"1", Repeated('X', line_size), "C:\\BBS", "C:\\BBS\\TXT", "BIG BOARD", "123",
                       "50" + Repeated(' ', line_size)});
  };
  const std::uint64_t big_line = 100 * kMegabyte;

  DriveTree tenth;
  WriteBoard(tenth, "NEW CALLER");
  tenth.WriteFile("BBS/VORTELLA.CFG", config(big_line / 10));
  const MeasuredRun small = RunMeasured(tenth, "BBS");
  Report("configuration, two lines of 10 MB", small);

  DriveTree reference;
  WriteBoard(reference, "NEW CALLER");
  reference.WriteFile("BBS/VORTELLA.CFG", config(big_line));
  const MeasuredRun needed = RunMeasured(reference, "BBS");
  Report("configuration, two lines of 100 MB", needed);

  DriveTree tree;
  WriteBoard(tree, "NEW CALLER");
  tree.WriteFile("BBS/VORTELLA.CFG", config(big_line) + Repeated('Y', big_line) + "\r\nNEVER READ\r\n");
  const MeasuredRun big = RunMeasured(tree, "BBS");
  Report("configuration, two of 100 MB and one unread", big);

  ExpectSameRunInBoundedMemory(needed, big, kReadAheadLimit);
  EXPECT_GE(needed.bytes_read, 2 * big_line);
  EXPECT_LT(needed.peak_rss_kb, kPeakRssLimitKb);
  EXPECT_LT(needed.seconds, 20 * small.seconds + 1.0);
  EXPECT_LT(big.seconds, 2 * needed.seconds + 1.0);
  ExpectSameWritten(reference, tree, {"BBS/TXT/VORTELLA.ASC", "BBS/TXT/VORTELLA.ANS", "TOLVERR.LOG"});
  ExpectSameWritten(tenth, tree, {"BBS/TXT/VORTELLA.ASC", "BBS/TXT/VORTELLA.ANS", "TOLVERR.LOG"});
}

// A configuration of 100 MB without a line end is its line 1 alone: the
// sysop count comes from its first character and the next line is missing
// (error 62), as for the same file of two bytes.
TEST(BigInput, ConfigurationWithNoLineEndIsOneLine) {
  SKIP_UNLESS_BIG_INPUTS();
  DriveTree reference;
  WriteBoard(reference, "NEW CALLER");
  reference.WriteFile("BBS/VORTELLA.CFG", "1X");
  const MeasuredRun small = RunMeasured(reference, "BBS");

  DriveTree tree;
  WriteBoard(tree, "NEW CALLER");
  tree.WriteFile("BBS/VORTELLA.CFG", "1" + Repeated('X', 100 * kMegabyte));
  const MeasuredRun big = RunMeasured(tree, "BBS");
  Report("configuration of 100 MB, no line end", big);

  EXPECT_EQ(big.status, "exit 62");
  EXPECT_TRUE(SameBytes(std::string(kBanner) + ScreenErrorLine(62), big.out));
  EXPECT_EQ(big.err, "vortella: ERROR # 62: VORTELLA.CFG (" + tree.HostPath("BBS/VORTELLA.CFG") +
                         "): line 2 cannot be read: Input past end of file\n");
  EXPECT_TRUE(SameBytes(small.out, big.out));
  EXPECT_LT(big.peak_rss_kb, kPeakRssLimitKb);
  EXPECT_GE(big.bytes_read, 100 * kMegabyte);
  ExpectSameWritten(reference, tree, {"TOLVERR.LOG"});
  EXPECT_FALSE(tree.Exists("BBS/TXT/VORTELLA.ASC"));
}

// A drop file is read as far as the line its name needs: a DOOR.SYS of a
// gigabyte no further than its line 36, the alias.
TEST(BigInput, DropFileOfAGigabyteIsReadOnlyToItsNameLine) {
  SKIP_UNLESS_BIG_INPUTS();
  std::string needed;
  for (int line = 1; line <= 36; ++line) needed += line == 10 ? "FULL NAME\r\n" : line == 36 ? "BIG CALLER\r\n" : "0\r\n";
  const std::vector<std::string> args = {"/DROP=C:\\BBS\\DOOR.SYS"};
  DriveTree reference;
  WriteBoard(reference, "UNUSED");
  reference.WriteFile("BBS/DOOR.SYS", needed);
  const MeasuredRun small = RunMeasured(reference, "BBS", args);
  Report("DOOR.SYS, the 36 lines needed", small);

  DriveTree tree;
  WriteBoard(tree, "UNUSED");
  const std::string drop = tree.HostPath("BBS/DOOR.SYS");
  tree.WriteFile("BBS/DOOR.SYS", needed + "NEVER READ\r\n");
  ExtendSparse(drop, kGigabyte);
  const MeasuredRun big = RunMeasured(tree, "BBS", args);
  Report("DOOR.SYS of 1 GB", big);

  ExpectSameRunInBoundedMemory(small, big, kReadAheadLimit);
  EXPECT_TRUE(SameBytes(std::string(kBanner) + " \r\n \r\n03-14-1996 22:17:05 BIG CALLER\r\n", big.out));
  EXPECT_LT(big.seconds, small.seconds + 1.0);
  ExpectSameWritten(reference, tree, {"BBS/TXT/VORTELLA.ASC", "BBS/TXT/VORTELLA.ANS", "TOLVERR.LOG"});
  EXPECT_EQ(FileSize(drop), kGigabyte) << "the drop file is left as it was";
}

// A name line of 100 MB is read to its end in bounded memory (only its
// first 32767 bytes are kept) and gives the name of its first 36 bytes.
TEST(BigInput, DropFileWithANameLineOf100MegabytesIsReadInBoundedMemory) {
  SKIP_UNLESS_BIG_INPUTS();
  const std::vector<std::string> args = {"/DROP=C:\\BBS\\CHAIN.TXT"};
  DriveTree reference;
  WriteBoard(reference, "UNUSED");
  reference.WriteFile("BBS/CHAIN.TXT", "7\n" + Repeated('X', 36) + "\nREAL NAME\n");
  const MeasuredRun small = RunMeasured(reference, "BBS", args);

  DriveTree tree;
  WriteBoard(tree, "UNUSED");
  tree.WriteFile("BBS/CHAIN.TXT", "7\n" + Repeated('X', 100 * kMegabyte) + "\nREAL NAME\n");
  const MeasuredRun big = RunMeasured(tree, "BBS", args);
  Report("CHAIN.TXT with a handle of 100 MB", big);

  EXPECT_EQ(big.status, "exit 0");
  EXPECT_TRUE(SameBytes(small.out, big.out));
  EXPECT_LT(big.peak_rss_kb, kPeakRssLimitKb);
  EXPECT_GE(big.bytes_read, 100 * kMegabyte);
  ExpectSameWritten(reference, tree, {"BBS/TXT/VORTELLA.ASC", "BBS/TXT/VORTELLA.ANS", "TOLVERR.LOG"});
}

}  // namespace
}  // namespace vortella::e2e
