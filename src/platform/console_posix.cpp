// Standard streams, the display, the keyboard and the clock on POSIX
// systems, and the host's start.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/cursor.h"
#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

// Installed set-user-id or set-group-id, or with file capabilities, the
// program would act with rights its caller does not have on what its caller
// chooses: the drives of the environment, the working directory, the drop
// file of /DROP=. It refuses before it looks at any of them, and writes
// nothing but the reason. The system marks every such start (AT_SECURE),
// those whose user and group stay the same as well.
void RefuseSetIdRun() {
  // The mark alone answers: it is set whenever the user or group the
  // program acts as is not the one that started it.
  if (getauxval(AT_SECURE) == 0) return;
  constexpr char kReason[] = "vortella: refusing to run: it must not be installed set-user-id or set-group-id\n";
  (void)!write(STDERR_FILENO, kReason, sizeof kReason - 1);
  _exit(1);
}

// A program started with standard input, output or error closed would give
// that number to the first file it opens, and the screen's text would land
// in the file: the closed ones are opened on /dev/null first.
// One poll, asking for no events, tells all three at once: a closed one
// answers POLLNVAL.
void OpenClosedStandardStreams() {
  pollfd streams[3] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const int answered = poll(streams, 3, 0);
  if (answered == 0) return;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const bool closed =
        answered > 0 ? (streams[fd].revents & POLLNVAL) != 0 : fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (closed) {
      int null = open("/dev/null", O_RDWR | O_NOCTTY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
}

// The signals that end a run from outside while it waits for a key: Ctrl+C,
// Ctrl+\, the board stopping it, the terminal going away.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The terminal's settings from before the key wait, for the handler that
// puts them back when one of those signals ends the process.
termios settings_before_wait{};

void RestoreTerminalAndEnd(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

PosixHost::PosixHost() {
  RefuseSetIdRun();
  OpenClosedStandardStreams();
  // A closed pipe or a file at its size limit is an error of the write, not
  // the end of the run. Both signals are held back, in one call: the write
  // then fails (EPIPE, EFBIG) as it would with them ignored, and a signal
  // held back is never delivered (nothing here unblocks it or starts another
  // program).
  sigset_t held{};
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  output_is_display_ = isatty(STDOUT_FILENO) == 1;
  MapDrives();
}

// Under the node lock a console write must not hold the other nodes off (a
// terminal paused with Ctrl-S, a pipe to a logger that has stopped
// reading): each piece waits for room at most until the run's waits end,
// and one not taken by then is a console that cannot be written. A piece
// is never more than a pipe takes at once once it has room.
bool ConsoleTakesMore(int fd, Operation operation, std::size_t& size) {
  if (operation != kConsole || !HoldsNodeLock()) return true;
  size = std::min<std::size_t>(size, PIPE_BUF);
  const timespec end = NodeLockWaitsEnd();
  for (;;) {
    pollfd output{fd, POLLOUT, 0};
    const int ready = poll(&output, 1, MillisecondsUntil(end));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the write tells what is wrong
  }
}

void PosixHost::WriteOutput(std::string_view bytes) {
  WriteAll(STDOUT_FILENO, bytes.data(), bytes.size(), kConsole);
  if (output_is_display_) AdvanceCursor(cursor_, DisplaySize(), bytes);
}

// Asked only when it matters (a key to wait for), not at every start.
bool PosixHost::InputIsTerminal() {
  if (input_is_terminal_ < 0) input_is_terminal_ = isatty(STDIN_FILENO) == 1 ? 1 : 0;
  return input_is_terminal_ == 1;
}

ScreenSize PosixHost::DisplaySize() {
  if (size_.rows == 0) {
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
      size_ = {window.ws_row, window.ws_col};
    } else {
      size_ = {25, 80};
    }
  }
  return size_;
}

void PosixHost::ClearDisplay() {
  if (!output_is_display_) return;
  WriteAll(STDOUT_FILENO, "\x1b[2J\x1b[H", 7, kConsole);
  cursor_ = {1, 1};
}

void PosixHost::MoveCursor(int row, int column) {
  if (!output_is_display_) return;
  char sequence[32];
  int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  WriteAll(STDOUT_FILENO, sequence, static_cast<std::size_t>(length), kConsole);
  cursor_ = {row, column};
}

// The terminal is put back as it was found however the wait ends: by the
// key, or by a signal that ends the process (one the program was started
// to ignore stays ignored).
void PosixHost::WaitForKey() {
  if (tcgetattr(STDIN_FILENO, &settings_before_wait) != 0) return;
  struct sigaction restore {};
  restore.sa_handler = RestoreTerminalAndEnd;
  sigemptyset(&restore.sa_mask);
  for (int signal_number : kEndingSignals) sigaddset(&restore.sa_mask, signal_number);
  for (int signal_number : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
      sigaction(signal_number, &restore, nullptr);
    }
  }
  termios raw = settings_before_wait;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
}

void PosixHost::WriteErrorLine(std::string_view line) {
  if (output_is_display_ && isatty(STDERR_FILENO) == 1) return;
  std::string text(line);
  text.append(kHostLineEnd);
  try {
    WriteAll(STDERR_FILENO, text.data(), text.size(), kConsole);
  } catch (const NumberedError&) {
  }
}

LocalTime PosixHost::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1,       local.tm_mday,
          local.tm_hour,        local.tm_min,           std::min(local.tm_sec, 59),
          static_cast<int>(now.tv_nsec / 10'000'000)};
}

void PosixHost::Exit(int code) { _exit(code); }

}  // namespace vortella::posix

namespace vortella {

Host& SystemHost() {
  // Never destroyed, as the host's other lasting objects: a run ends with
  // Exit (_exit), where no destructor runs, so none is registered for it.
  static posix::PosixHost& host = *new posix::PosixHost;
  return host;
}

}  // namespace vortella
