/*
 * Starts a program in a temporary directory tree, collects what it wrote and how it ended, and
 * compares bytes and file sets with what a test expects. DriveTree::Run turns RunOptions into an
 * argument list, an environment and a ProcessOptions; RunProcess then forks, drains the pipes up
 * to a deadline and reaps the child. The tree's one piece of state is its TempDir, so a DriveTree
 * has to outlive its runs. Errors that prevent a run become gtest failures in the parent, while
 * the forked child reports through ChildFail and exit code 127.
 */
#include "e2e/drive_tree.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

namespace fs = std::filesystem;

void GiveToUnprivilegedUser(const std::string& path) {
  if (CanDropPrivileges()) {
    // Only root can give files away; without it the unprivileged runs are
    // skipped anyway.
    (void)::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId);
  }
}

// Writes a message from the child between fork and exec (no allocation).
void ChildFail(const char* what) {
  // The text is fetched before the first write, since a failing write would replace errno. Until
  // RunProcess has redirected descriptor 2, the message lands on the test's own standard error;
  // afterwards it is captured in RunResult::err.
  const char* reason = std::strerror(errno);
  (void)!::write(2, "drive_tree child: ", 18);
  (void)!::write(2, what, std::strlen(what));
  (void)!::write(2, ": ", 2);
  (void)!::write(2, reason, std::strlen(reason));
  (void)!::write(2, "\n", 1);
  ::_exit(127);
}

// The pointers borrow the strings' buffers, so texts must outlive the result and stay unchanged.
// The closing null tells execve where the list ends.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Makes the pipe's writing end non-blocking and writes to it until it
// takes no more.
void FillNonBlocking(int writer) {
  // O_NONBLOCK belongs to the open pipe end, not to the descriptor number, so the child's standard
  // output, a duplicate of this writer, has it too: its writes fail with EAGAIN instead of
  // blocking.
  const int flags = ::fcntl(writer, F_GETFL);
  if (flags < 0 || ::fcntl(writer, F_SETFL, flags | O_NONBLOCK) != 0) {
    ADD_FAILURE() << "fcntl O_NONBLOCK: " << std::strerror(errno);
    return;
  }
  const std::string block(4096, '#');
  for (;;) {
    const ssize_t wrote = ::write(writer, block.data(), block.size());
    if (wrote > 0) continue;
    if (wrote < 0 && errno == EINTR) continue;
    // EAGAIN is the expected way out: there is no room for another block.
    if (wrote < 0 && errno != EAGAIN) ADD_FAILURE() << "fill the pipe: " << std::strerror(errno);
    break;
  }
  // Whatever room a block left is filled byte by byte.
  while (::write(writer, "#", 1) == 1) {
  }
}

bool IsPrintable(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// Dumps rows of 16 bytes starting at from. mark may lie past the end of bytes: with 3 bytes and
// mark 3 the fourth cell reads ">--", while other missing cells are blank to keep the columns
// aligned.
std::string HexRows(std::string_view bytes, std::size_t from, std::size_t to,
                    std::size_t mark) {
  std::ostringstream text;
  char cell[24];
  for (std::size_t row = from; row < to; row += 16) {
    std::snprintf(cell, sizeof cell, "%06zx", row);
    text << "  " << cell << "  ";
    std::string printable;
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size()) {
        // Without the cast a byte such as 0xff could be sign-extended and print as ffffffff.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        std::snprintf(cell, sizeof cell, "%02x", byte);
        text << (i == mark ? '>' : ' ') << cell;
        printable += IsPrintable(byte) ? static_cast<char>(byte) : '.';
      } else {
        text << (i == mark ? ">--" : "   ");
      }
    }
    text << "  |" << printable << "|\n";
  }
  return text.str();
}

}  // namespace

bool CanDropPrivileges() {
  return ::geteuid() == 0 && (!RunsWrapped() || WrappedRunsCanDropPrivileges());
}

namespace {

// The copies of UnprivilegedCopy, each in a directory of its own so that it
// keeps its file name; the directory goes when the test process ends.
class UnprivilegedCopies {
 public:
  // The lock is held through the copying, so two threads asking for the same path share one copy.
  // A failed copy is not remembered: the caller gets the original path back along with a test
  // failure.
  std::string CopyOf(const std::string& path) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (const auto found = copies_.find(path); found != copies_.end()) return found->second;
    if (!dir_) dir_.emplace();
    // The map's size numbers the directories: the first copy goes to 0/, the second to 1/, so
    // equal file names from different places do not collide.
    const fs::path place = fs::path(dir_->path()) / std::to_string(copies_.size());
    const fs::path copy = place / fs::path(path).filename();
    std::error_code error;
    fs::create_directory(place, error);
    if (!error) fs::copy_file(path, copy, error);
    if (!error) {
      // Set explicitly because the umask limits a new directory's mode and copy_file carries over
      // the original's.
      fs::permissions(place, fs::perms(0755), error);
      fs::permissions(copy, fs::perms(0755), error);
    }
    if (error) {
      ADD_FAILURE() << "copy " << path << " to " << copy << ": " << error.message();
      return path;
    }
    return copies_.emplace(path, copy.string()).first->second;
  }

 private:
  std::mutex mutex_;
  std::optional<TempDir> dir_;
  std::map<std::string, std::string> copies_;
};

}  // namespace

std::string UnprivilegedCopy(const std::string& path) {
  // A function-local static is destroyed at normal process exit. A forked child leaves through
  // execve or _exit, so it does not delete the parent's copies.
  static UnprivilegedCopies copies;
  return copies.CopyOf(path);
}

// libfaketime names its shared objects after the process that made them.
void RemoveFakeTimeLeftovers(pid_t pid) {
  const std::string id = std::to_string(pid);
  ::unlink(("/dev/shm/faketime_shm_" + id).c_str());
  ::unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, hence a writable string. On failure path_ stays empty,
  // which the destructor takes as nothing to remove.
  std::string pattern = (fs::temp_directory_path() / "vortella-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  // mkdtemp creates the directory with mode 0700; it is widened so that the unprivileged user can
  // enter.
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code error;
  // Directories a test made read-only must be opened up before removal when
  // the tests do not run as root.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Done before the iterator steps on, because that step is what opens the directory.
    if (it->is_directory(error)) ::chmod(it->path().c_str(), 0700);
  }
  fs::remove_all(path_, error);
}

// The time-out is tested first: a child killed at the deadline also carries SIGKILL and would
// otherwise read as "signal 9".
std::string RunResult::Status() const {
  if (timed_out) return "timed out after " + std::to_string(timeout_ms) + " ms";
  if (exited) return "exit " + std::to_string(exit_code);
  return "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

RunResult RunProcess(const ProcessOptions& process) {
  RunResult result;
  result.timeout_ms = process.timeout_ms;
  // Copied because execve wants pointers to writable text, and prepared before the fork so that
  // the child finds the lists ready.
  std::vector<std::string> argv = process.argv;
  std::vector<std::string> env = process.env;
  std::vector<char*> argv_pointers = PointersTo(argv);
  std::vector<char*> env_pointers = PointersTo(env);

  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps the original pipe ends out of the program; the duplicates dup2 makes on 1 and
  // 2 do not inherit the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return result;
  }
  const bool closed_pipe = process.stdout_path == kClosedPipe;
  const bool full_pipe = process.stdout_path == kFullPipe;
  const bool to_file = !process.stdout_path.empty() && !closed_pipe && !full_pipe;
  // Closed before the fork, so the child does not inherit a reading end that would keep the pipe
  // alive.
  if (closed_pipe) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  // A full pipe's reading end stays open, unread, until the child has ended.
  int idle_reader = -1;
  if (full_pipe) {
    FillNonBlocking(out_pipe[1]);
    // Taken out of out_pipe[0] so that the poll loop does not drain the pipe. It must stay open,
    // or the child's writes would fail with EPIPE rather than EAGAIN.
    idle_reader = out_pipe[0];
    out_pipe[0] = -1;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // execve resets signal handlers but keeps the blocked mask and ignored signals, so these are
    // cleared by hand.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // Both files are opened before chdir and before the privilege drop: relative paths start from
    // the test's own directory, and the test's rights apply.
    const int input = ::open(process.stdin_path.c_str(), O_RDONLY);
    if (input < 0) ChildFail("open standard input");
    const int output =
        to_file ? ::open(process.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : out_pipe[1];
    if (output < 0) ChildFail("open standard output");
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(err_pipe[1], 2) < 0) {
      ChildFail("dup2");
    }
    if (::chdir(process.working_dir.c_str()) != 0) ChildFail("chdir");
    if (process.unprivileged) {
      // The user id goes last, since without root the two group calls would be refused. An empty
      // groups list clears the supplementary groups.
      const unsigned id = process.user;
      const std::vector<gid_t> groups(process.groups.begin(), process.groups.end());
      if (::setgroups(groups.size(), groups.data()) != 0) ChildFail("setgroups");
      if (::setresgid(id, id, id) != 0) ChildFail("setresgid");
      if (::setresuid(id, id, id) != 0) ChildFail("setresuid");
    }
    for (const int fd : process.closed) ::close(fd);
    ::umask(022);
    ::execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
    ChildFail("execve");
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (to_file) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(process.timeout_ms);
  // poll skips an entry whose descriptor is negative, which is how an uncaptured standard output
  // and finished streams drop out.
  pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_streams = out_pipe[0] < 0 ? 1 : 2;
  // End of file comes once all writing ends are closed, which is why the parent has closed its
  // own. A descendant holding one open keeps the loop going until the deadline.
  while (open_streams > 0) {
    // Recomputed on each turn, so steady output cannot stretch the time-out. The cast truncates:
    // 0.7 ms left counts as 0 and ends the run.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    const int ready = ::poll(streams, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      // Treated as a time-out so that the child is killed below; otherwise waitpid could wait on a
      // running child.
      result.timed_out = true;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data shows itself as a read
      // of 0 bytes.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  if (result.timed_out) ::kill(pid, SIGKILL);
  for (const pollfd& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (idle_reader >= 0) ::close(idle_reader);
  RemoveFakeTimeLeftovers(pid);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

DriveTree::DriveTree() { GiveToUnprivilegedUser(root()); }

// Joined as text because fs::path's "/" operator would drop the root when relative starts with a
// slash.
std::string DriveTree::HostPath(std::string_view relative) const {
  if (relative.empty()) return root();
  return root() + "/" + std::string(relative);
}

void DriveTree::MakeDir(std::string_view relative) const {
  fs::path path = root();
  for (const auto& part : fs::path(relative)) {
    path /= part;
    // Made one level at a time so that each new directory is given away; "BBS/LOGS" makes BBS,
    // then BBS/LOGS. Existing ones keep their owner and mode.
    if (::mkdir(path.c_str(), 0755) == 0) {
      GiveToUnprivilegedUser(path.string());
    } else if (errno != EEXIST) {
      ADD_FAILURE() << "mkdir " << path << ": " << std::strerror(errno);
      return;
    }
  }
}

void DriveTree::WriteFile(std::string_view relative, std::string_view bytes,
                          unsigned mode) const {
  const fs::path parent = fs::path(relative).parent_path();
  if (!parent.empty()) MakeDir(parent.string());
  // The old file is unlinked first, so a read-only file can be replaced and a link is not written
  // through.
  const std::string path = HostPath(relative);
  ::unlink(path.c_str());
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) {
    ADD_FAILURE() << "create " << path << ": " << std::strerror(errno);
    return;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(file, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) {
      ADD_FAILURE() << "write " << path << ": " << std::strerror(errno);
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  ::close(file);
  // Ownership changes before the mode, because chown can clear set-id bits. The final chmod gives
  // the exact mode, whatever the umask.
  GiveToUnprivilegedUser(path);
  ::chmod(path.c_str(), mode);
}

std::string DriveTree::ReadFile(std::string_view relative) const {
  std::ifstream file(HostPath(relative), std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "no file " << relative << " in the drive tree";
    return "";
  }
  std::ostringstream bytes;
  // For an empty file this sets the stream's failbit, yet str() still returns the correct "".
  bytes << file.rdbuf();
  return bytes.str();
}

bool DriveTree::Exists(std::string_view relative) const {
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  struct stat info;
  return ::lstat(HostPath(relative).c_str(), &info) == 0;
}

void DriveTree::Chmod(std::string_view relative, unsigned mode) const {
  if (::chmod(HostPath(relative).c_str(), mode) != 0) {
    ADD_FAILURE() << "chmod " << relative << ": " << std::strerror(errno);
  }
}

std::map<std::string, std::string> DriveTree::Files() const {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root(), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string relative = fs::relative(it->path(), root()).generic_string();
    files[relative] = ReadFile(relative);
  }
  return files;
}

std::vector<std::string> DriveTree::BaseEnvironment() const {
  std::vector<std::string> env = {"VORTELLA_DRIVE_C=" + root(), "TZ=UTC0"};
  // A sanitizer build of the program must accept libfaketime ahead of its
  // runtime; the caller's sanitizer settings are kept.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // With ASAN_OPTIONS unset the value is just "verify_asan_link_order=0"; with "a=1" it becomes
  // "a=1:verify_asan_link_order=0".
  env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                (asan != nullptr && *asan != '\0' ? ":" : "") + "verify_asan_link_order=0");
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS"); ubsan != nullptr) {
    env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  }
  return env;
}

std::vector<std::string> DriveTree::FrozenClockEnvironment(const std::string& frozen_time) {
  return {std::string("LD_PRELOAD=") + VORTELLA_FAKETIME_LIBRARY, "FAKETIME=" + frozen_time,
          "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"};
}

RunResult DriveTree::Run(const RunOptions& options) const {
  if (options.unprivileged && !CanDropPrivileges()) {
    ADD_FAILURE() << "a run as the unprivileged user needs root";
    return {};
  }
  ProcessOptions process;
  const std::string program = options.program.empty() ? TestedProgram() : options.program;
  process.argv.push_back(options.unprivileged ? UnprivilegedCopy(program) : program);
  process.argv.insert(process.argv.end(), options.args.begin(), options.args.end());
  process.env = BaseEnvironment();
  std::string preload;
  for (const std::string& library : options.preload) {
    preload += (options.unprivileged ? UnprivilegedCopy(library) : library) + ":";
  }
  if (!options.frozen_time.empty()) {
    for (std::string& setting : FrozenClockEnvironment(options.frozen_time)) {
      // "LD_PRELOAD=" is 11 characters long, so "x.so:" lands right after it and ahead of
      // libfaketime's path.
      if (setting.starts_with("LD_PRELOAD=")) setting.insert(11, preload);
      process.env.push_back(std::move(setting));
    }
  } else if (!preload.empty()) {
    process.env.push_back("LD_PRELOAD=" + preload);
  }
  // A name extra_env sets replaces the base's setting of it; a name alone
  // takes it away.
  for (const std::string& extra : options.extra_env) {
    // The added "=" makes the match exact: "TZ" removes "TZ=UTC0" but not "TZDIR=...". Extras
    // apply in order, so a later one wins, and one naming LD_PRELOAD replaces the whole list.
    const std::string name = extra.substr(0, extra.find('=')) + "=";
    std::erase_if(process.env, [&name](const std::string& setting) { return setting.starts_with(name); });
    if (extra.find('=') != std::string::npos) process.env.push_back(extra);
  }
  process.working_dir = HostPath(options.working_dir);
  process.stdin_path = options.stdin_path;
  process.stdout_path = options.stdout_path;
  process.unprivileged = options.unprivileged;
  process.user = options.user;
  process.groups = options.groups;
  process.closed = options.closed;
  process.timeout_ms = options.timeout_ms;
  // Built once argv and env are complete, and named so that it lasts until RunProcess has
  // returned; a temporary would be gone before the program started.
  const WrappedRun wrapped(root(), process.argv, process.env, process.unprivileged);
  if (options.on_start) options.on_start();
  return RunProcess(process);
}

std::string Escaped(std::string_view bytes) {
  std::string text;
  char cell[8];
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      case '\\': text += "\\\\"; break;
      case '"': text += "\\\""; break;
      default:
        if (IsPrintable(byte)) {
          text += c;
        } else {
          std::snprintf(cell, sizeof cell, "\\x%02x", byte);
          text += cell;
        }
    }
  }
  return text;
}

::testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
    ++first;
  }
  // Two rows before the differing one and two after: for first = 100, from is 64 and to is 144.
  // The test against 32 keeps the unsigned subtraction from wrapping.
  const std::size_t from = first >= 32 ? (first - 32) / 16 * 16 : 0;
  const std::size_t to = first / 16 * 16 + 48;
  auto result = ::testing::AssertionFailure();
  // The first + 1 below keeps the marked row in the dump of a side that ended there: 32 equal
  // bytes against 40 still shows row 32 with ">--".
  result << "bytes differ: expected " << expected.size() << " bytes, actual " << actual.size()
         << " bytes, first difference at offset " << first << " (marked >)\n"
         << "expected:\n"
         << HexRows(expected, from, std::min(to, std::max(expected.size(), first + 1)), first)
         << "actual:\n"
         << HexRows(actual, from, std::min(to, std::max(actual.size(), first + 1)), first);
  if (expected.size() <= 600 && actual.size() <= 600) {
    result << "expected \"" << Escaped(expected) << "\"\n"
           << "actual   \"" << Escaped(actual) << "\"\n";
  }
  return result;
}

::testing::AssertionResult SameFiles(const std::map<std::string, std::string>& expected,
                                     const std::map<std::string, std::string>& actual) {
  // Differences are gathered rather than stopping at the first. An empty report means success, so
  // each kind of mismatch has to write something.
  std::ostringstream report;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      report << "missing file " << name << "\n";
    } else if (auto same = SameBytes(bytes, found->second); !same) {
      report << "file " << name << ": " << same.message() << "\n";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) {
      report << "unexpected file " << name << " (" << bytes.size() << " bytes): \""
             << Escaped(bytes.substr(0, 200)) << (bytes.size() > 200 ? "\"..." : "\"") << "\n";
    }
  }
  if (report.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << report.str();
}

}  // namespace vortella::e2e
