// The host on POSIX systems.
//
// DOS drives are host directories: VORTELLA_DRIVE_<L> names the directory
// that is the root of drive L:, and C: is the host root "/" unless
// VORTELLA_DRIVE_C says otherwise. The current drive is the mapped drive
// whose directory holds the working directory (the longest match wins) and
// its current directory is the rest of the working directory. When the
// working directory lies on no mapped drive, C: is current and its current
// directory is its root.
//
// Path components are matched against the directory entries without regard
// to ASCII case, an exact match first; a component that does not exist is
// used as written. "." and ".." are honoured and never climb above a drive
// root.
//
// A file opened for replacement is written as an unnamed file in its
// target's directory and takes the target's place only when it is closed:
// made durable, given a name, renamed over the target. A kill at any moment
// leaves the target entirely old or entirely new.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/numbered_error.h"
#include "platform/cursor.h"
#include "platform/host.h"

namespace vortella {
namespace {

// What the host was doing when it failed: the same errno means different
// numbers for different operations.
enum class Operation { kOpenInput, kOpenOutput, kOpenAppend, kOpenRecord, kRead, kWrite, kSync, kConsole };

struct ErrorMapping {
  Operation operation;
  int host_error;
  int number;
};

constexpr int kAnyError = -1;

// The one table from host failures to the program's error numbers. The
// first row that matches the operation and errno wins; the last row of each
// operation is its fallback.
constexpr ErrorMapping kErrorTable[] = {
    {Operation::kOpenInput, ENOENT, kFileNotFound},
    {Operation::kOpenInput, ENOTDIR, kPathNotFound},
    {Operation::kOpenInput, EACCES, kPathFileAccessError},
    {Operation::kOpenInput, EPERM, kPathFileAccessError},
    {Operation::kOpenInput, EISDIR, kPathFileAccessError},
    {Operation::kOpenInput, ETXTBSY, kPermissionDenied},
    {Operation::kOpenInput, EWOULDBLOCK, kPermissionDenied},
    {Operation::kOpenInput, ENAMETOOLONG, kBadFileName},
    {Operation::kOpenInput, kAnyError, kFileNotFound},

    {Operation::kOpenOutput, ENOENT, kPathNotFound},
    {Operation::kOpenOutput, ENOTDIR, kPathNotFound},
    {Operation::kOpenOutput, ETXTBSY, kPermissionDenied},
    {Operation::kOpenOutput, EWOULDBLOCK, kPermissionDenied},
    {Operation::kOpenOutput, EMFILE, kTooManyFiles},
    {Operation::kOpenOutput, ENFILE, kTooManyFiles},
    {Operation::kOpenOutput, ENOSPC, kTooManyFiles},
    {Operation::kOpenOutput, EDQUOT, kTooManyFiles},
    {Operation::kOpenOutput, EMLINK, kTooManyFiles},
    {Operation::kOpenOutput, ENAMETOOLONG, kBadFileName},
    {Operation::kOpenOutput, kAnyError, kPathFileAccessError},

    {Operation::kOpenAppend, ENOENT, kPathNotFound},
    {Operation::kOpenAppend, ENOTDIR, kPathNotFound},
    {Operation::kOpenAppend, ETXTBSY, kPermissionDenied},
    {Operation::kOpenAppend, EWOULDBLOCK, kPermissionDenied},
    {Operation::kOpenAppend, ENOSPC, kTooManyFiles},
    {Operation::kOpenAppend, EDQUOT, kTooManyFiles},
    {Operation::kOpenAppend, ENAMETOOLONG, kBadFileName},
    {Operation::kOpenAppend, kAnyError, kPathFileAccessError},

    {Operation::kOpenRecord, ENOENT, kPathNotFound},
    {Operation::kOpenRecord, ENOTDIR, kPathNotFound},
    {Operation::kOpenRecord, ETXTBSY, kPermissionDenied},
    {Operation::kOpenRecord, EWOULDBLOCK, kPermissionDenied},
    {Operation::kOpenRecord, EMFILE, kTooManyFiles},
    {Operation::kOpenRecord, ENFILE, kTooManyFiles},
    {Operation::kOpenRecord, ENOSPC, kTooManyFiles},
    {Operation::kOpenRecord, EDQUOT, kTooManyFiles},
    {Operation::kOpenRecord, ENAMETOOLONG, kBadFileName},
    {Operation::kOpenRecord, kAnyError, kPathFileAccessError},

    {Operation::kRead, EIO, kDeviceIoError},
    {Operation::kRead, EWOULDBLOCK, kPermissionDenied},
    {Operation::kRead, kAnyError, kPathFileAccessError},

    {Operation::kWrite, ENOSPC, kDiskFull},
    {Operation::kWrite, EDQUOT, kDiskFull},
    {Operation::kWrite, EFBIG, kDiskFull},
    {Operation::kWrite, EIO, kDeviceIoError},
    {Operation::kWrite, EWOULDBLOCK, kPermissionDenied},
    {Operation::kWrite, kAnyError, kPathFileAccessError},

    {Operation::kSync, ENOSPC, kDiskFull},
    {Operation::kSync, EDQUOT, kDiskFull},
    {Operation::kSync, kAnyError, kDeviceIoError},

    {Operation::kConsole, kAnyError, kDeviceIoError},
};

[[noreturn]] void RaiseHostError(Operation operation, int host_error) {
  for (const ErrorMapping& row : kErrorTable) {
    if (row.operation == operation && (row.host_error == host_error || row.host_error == kAnyError)) {
      RaiseError(row.number);
    }
  }
  RaiseError(kDeviceIoError);
}

// How long a run waits for another that is appending to the same file.
constexpr int kAppendLockSeconds = 10;

// Takes an advisory lock on the file, waiting at most timeout_seconds for
// another process to let it go, then 70. False where the file system has no
// such locks: the caller goes on without one.
bool WaitForExclusiveLock(int fd, int timeout_seconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeout_seconds;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
      RaiseError(kPermissionDenied);
    }
    timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinHost(const std::string& directory, std::string_view name) {
  std::string joined = directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

// The hidden name beside a target under which its new content waits:
// ".NAME.suffix".
std::string StandInName(const std::string& target, std::string_view suffix) {
  std::string leaf(1, '.');
  leaf.append(LeafOf(target)).append(1, '.').append(suffix);
  return JoinHost(ParentOf(target), leaf);
}

// Splits a DOS path's directory part into components, honouring "." and
// ".." without climbing above the root.
void AppendComponents(std::string_view path, std::vector<std::string>& components) {
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    std::string_view part = path.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.emplace_back(part);
  }
}

struct OpenFileRecord {
  HostFile fd = -1;
  FileAccess access = FileAccess::kInput;
  bool written = false;
  std::string target;     // kReplace: the file to replace
  std::string temporary;  // kReplace without unnamed files: the named stand-in
  bool unnamed = false;   // kReplace: an O_TMPFILE file
  mode_t mode = 0666;     // kReplace: the target's permissions
  bool keep_mode = false;
  // kInput on a regular file: the bytes not yet read of the size it had when
  // opened. A file read that far is at its end without asking the system
  // again, so a file costs one read per block and no read that finds nothing.
  bool sized = false;
  std::uint64_t unread = 0;
};

class PosixHost final : public Host {
 public:
  PosixHost() {
    signal(SIGPIPE, SIG_IGN);
    output_is_display_ = isatty(STDOUT_FILENO) == 1;
    input_is_terminal_ = isatty(STDIN_FILENO) == 1;
    MapDrives();
  }

  std::string ResolvePath(std::string_view dos_path) override {
    if (dos_path.find('\0') != std::string_view::npos) RaiseError(kBadFileName);
    int drive = current_drive_;
    std::string_view rest = dos_path;
    if (rest.size() >= 2 && rest[1] == ':') {
      char letter = AsciiUpper(rest[0]);
      if (letter < 'A' || letter > 'Z') RaiseError(kBadFileName);
      drive = letter - 'A';
      rest.remove_prefix(2);
    }
    if (drive_roots_[drive].empty()) RaiseError(kPathNotFound);
    std::vector<std::string> components;
    if (rest.empty() || !IsSeparator(rest.front())) {
      if (drive == current_drive_) components = current_directory_;
    }
    AppendComponents(rest, components);
    return MatchComponents(drive_roots_[drive], components);
  }

  HostFile OpenFile(const std::string& full_path, FileAccess access) override {
    switch (access) {
      case FileAccess::kInput:
        return OpenInputFile(full_path);
      case FileAccess::kReplace:
        return OpenReplacement(full_path);
      case FileAccess::kAppend:
        return Remember(OpenAppending(full_path), access);
      case FileAccess::kRecord:
        return Remember(OpenRecord(full_path), access);
    }
    RaiseError(kBadFileMode);
  }

  std::size_t ReadFile(HostFile file, char* buffer, std::size_t size) override {
    OpenFileRecord* record = Find(file);
    bool sized = record != nullptr && record->sized;
    if (sized && record->unread == 0) return 0;
    for (;;) {
      ssize_t got = read(file, buffer, size);
      if (got >= 0) {
        std::size_t count = static_cast<std::size_t>(got);
        // A regular file that gives less than was asked for is at its end.
        if (sized) record->unread = count < size ? 0 : record->unread - std::min<std::uint64_t>(record->unread, count);
        return count;
      }
      if (errno != EINTR) RaiseHostError(Operation::kRead, errno);
    }
  }

  void WriteFile(HostFile file, const char* bytes, std::size_t size) override {
    if (OpenFileRecord* record = Find(file)) record->written = true;
    WriteAll(file, bytes, size, Operation::kWrite);
  }

  std::uint64_t FileSize(HostFile file) override {
    struct stat info {};
    if (fstat(file, &info) != 0) RaiseHostError(Operation::kRead, errno);
    return static_cast<std::uint64_t>(info.st_size);
  }

  void SeekFile(HostFile file, std::uint64_t offset) override {
    if (OpenFileRecord* record = Find(file)) record->sized = false;
    if (lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0) RaiseHostError(Operation::kRead, errno);
  }

  void CloseFile(HostFile file) override {
    OpenFileRecord record = Forget(file);
    if (record.access == FileAccess::kReplace) {
      Replace(record);
      return;
    }
    int sync_error = (record.written && fsync(file) != 0) ? errno : 0;
    close(file);
    if (sync_error != 0 && sync_error != EINVAL) RaiseHostError(Operation::kSync, sync_error);
  }

  void DiscardFile(HostFile file) override {
    OpenFileRecord record = Forget(file);
    close(file);
    if (!record.temporary.empty()) unlink(record.temporary.c_str());
  }

  void CommitWrites() override {
    for (const std::string& directory : replaced_directories_) {
      int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;
      int sync_error = fsync(fd) != 0 ? errno : 0;
      close(fd);
      if (sync_error == EIO) RaiseError(kDeviceIoError);
    }
    replaced_directories_.clear();
  }

  void LockDirectory(const std::string& full_path, int timeout_seconds) override {
    int fd = open(full_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened is reported by the open of the
    // file in it that follows.
    if (fd < 0) return;
    // Kept open until the process ends; the system lets the lock go then,
    // however the process ends.
    try {
      if (!WaitForExclusiveLock(fd, timeout_seconds)) close(fd);
    } catch (const NumberedError&) {
      close(fd);
      throw;
    }
  }

  void WriteOutput(std::string_view bytes) override {
    WriteAll(STDOUT_FILENO, bytes.data(), bytes.size(), Operation::kConsole);
    if (output_is_display_) AdvanceCursor(cursor_, DisplaySize(), bytes);
  }

  bool OutputIsDisplay() override { return output_is_display_; }
  bool InputIsTerminal() override { return input_is_terminal_; }

  ScreenSize DisplaySize() override {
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

  CursorPosition Cursor() override { return cursor_; }

  void ClearDisplay() override {
    if (!output_is_display_) return;
    WriteAll(STDOUT_FILENO, "\x1b[2J\x1b[H", 7, Operation::kConsole);
    cursor_ = {1, 1};
  }

  void MoveCursor(int row, int column) override {
    if (!output_is_display_) return;
    char sequence[32];
    int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
    WriteAll(STDOUT_FILENO, sequence, static_cast<std::size_t>(length), Operation::kConsole);
    cursor_ = {row, column};
  }

  void WaitForKey() override {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }

  LocalTime Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1,       local.tm_mday,
            local.tm_hour,        local.tm_min,           std::min(local.tm_sec, 59),
            static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  [[noreturn]] void Exit(int code) override { _exit(code); }

 private:
  void MapDrives() {
    // One pass over the environment for VORTELLA_DRIVE_A to _Z; as with
    // getenv, the first setting of a name counts.
    static constexpr char kPrefix[] = "VORTELLA_DRIVE_";
    constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    bool seen[26] = {};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const char* text = *variable;
      if (std::strncmp(text, kPrefix, kPrefixLength) != 0) continue;
      char letter = text[kPrefixLength];
      if (letter < 'A' || letter > 'Z' || text[kPrefixLength + 1] != '=') continue;
      int drive = letter - 'A';
      const char* value = text + kPrefixLength + 2;
      if (seen[drive]) continue;
      seen[drive] = true;
      if (*value != '\0') {
        char real[PATH_MAX];
        drive_roots_[drive] = realpath(value, real) != nullptr ? std::string(real) : std::string(value);
      }
    }
    if (drive_roots_[2].empty()) drive_roots_[2].assign(1, '/');
    for (std::string& root : drive_roots_) {
      while (root.size() > 1 && root.back() == '/') root.pop_back();
    }

    current_drive_ = 2;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return;
    std::string working(cwd);
    std::size_t best = 0;
    bool found = false;
    for (int drive = 0; drive < 26; ++drive) {
      const std::string& root = drive_roots_[drive];
      if (root.empty()) continue;
      bool contains = root == "/" || working == root ||
                      (working.size() > root.size() && working.compare(0, root.size(), root) == 0 &&
                       working[root.size()] == '/');
      if (contains && (!found || root.size() > best)) {
        found = true;
        best = root.size();
        current_drive_ = drive;
      }
    }
    if (found) AppendComponents(std::string_view(working).substr(best), current_directory_);
  }

  // Finds each component in its directory, exact spelling first, then
  // without regard to case; a missing last component is kept as written.
  static std::string MatchComponents(const std::string& root, const std::vector<std::string>& components) {
    std::string exact = root;
    for (const std::string& part : components) exact = JoinHost(exact, part);
    struct stat info {};
    if (lstat(exact.c_str(), &info) == 0) return exact;
    if (errno == ENAMETOOLONG) RaiseError(kBadFileName);

    std::string path = root;
    for (std::size_t i = 0; i < components.size(); ++i) {
      bool last = i + 1 == components.size();
      std::string candidate = JoinHost(path, components[i]);
      if (lstat(candidate.c_str(), &info) != 0) {
        std::string found = FindIgnoringCase(path, components[i]);
        if (!found.empty()) candidate = JoinHost(path, found);
      }
      if (!last) {
        if (stat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) RaiseError(kPathNotFound);
      }
      path = candidate;
    }
    return path;
  }

  static std::string FindIgnoringCase(const std::string& directory, const std::string& name) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return std::string();
    std::string found;
    while (dirent* entry = readdir(listing)) {
      if (EqualIgnoringCase(entry->d_name, name)) {
        found = entry->d_name;
        break;
      }
    }
    closedir(listing);
    return found;
  }

  static int OpenRetrying(const std::string& path, int flags, Operation operation) {
    for (;;) {
      int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) return fd;
      if (errno != EINTR) RaiseHostError(operation, errno);
    }
  }

  // An append file is held exclusively while it is open, so that two runs
  // logging at once each find the end the other left.
  static int OpenAppending(const std::string& path) {
    int fd = OpenRetrying(path, O_RDWR | O_CREAT, Operation::kOpenAppend);
    try {
      WaitForExclusiveLock(fd, kAppendLockSeconds);
    } catch (const NumberedError&) {
      close(fd);
      throw;
    }
    return fd;
  }

  HostFile OpenInputFile(const std::string& path) {
    int fd = OpenRetrying(path, O_RDONLY, Operation::kOpenInput);
    struct stat info = RefuseDirectory(fd, Operation::kOpenInput);
    Remember(fd, FileAccess::kInput);
    OpenFileRecord& record = open_files_.back();
    record.sized = S_ISREG(info.st_mode);
    record.unread = record.sized ? static_cast<std::uint64_t>(info.st_size) : 0;
    return fd;
  }

  static int OpenRecord(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      int refusal = errno;
      fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) RaiseHostError(Operation::kOpenRecord, errno == ENOENT ? refusal : errno);
    }
    if (fd < 0) RaiseHostError(Operation::kOpenRecord, errno);
    RefuseDirectory(fd, Operation::kOpenRecord);
    return fd;
  }

  // The file's status (all zero when it cannot be had).
  static struct stat RefuseDirectory(int fd, Operation operation) {
    struct stat info {};
    if (fstat(fd, &info) != 0) info = {};
    if (S_ISDIR(info.st_mode)) {
      close(fd);
      RaiseHostError(operation, EISDIR);
    }
    return info;
  }

  HostFile OpenReplacement(const std::string& target) {
    OpenFileRecord record;
    record.access = FileAccess::kReplace;
    record.target = target;
    // The target must be one that may be written: the refusal comes now,
    // when the channel opens, as it would for the file itself.
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) RaiseHostError(Operation::kOpenOutput, EISDIR);
      int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (probe < 0) RaiseHostError(Operation::kOpenOutput, errno);
      close(probe);
      record.mode = info.st_mode & 07777;
      record.keep_mode = true;
    } else if (errno != ENOENT) {
      RaiseHostError(Operation::kOpenOutput, errno);
    }

    std::string directory = ParentOf(target);
    RemoveStandIns(directory, LeafOf(target));
    int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      record.unnamed = true;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      record.temporary = StandInName(target, "XXXXXX");
      fd = mkostemp(record.temporary.data(), O_CLOEXEC);
      if (fd < 0) RaiseHostError(Operation::kOpenOutput, errno);
      if (!record.keep_mode) {
        mode_t mask = umask(0);
        umask(mask);
        record.mode = 0666 & ~mask;
        record.keep_mode = true;
      }
    } else {
      RaiseHostError(Operation::kOpenOutput, errno);
    }
    if (record.keep_mode) fchmod(fd, record.mode);
    record.fd = fd;
    open_files_.push_back(record);
    return fd;
  }

  // A run killed while its new content had a name leaves that stand-in
  // behind. Bulletins are replaced only under the directory's lock, so a
  // stand-in found now belongs to a run that is over.
  static void RemoveStandIns(const std::string& directory, const std::string& leaf) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return;
    std::string prefix(1, '.');
    prefix.append(leaf).append(1, '.');
    while (dirent* entry = readdir(listing)) {
      std::string_view name = entry->d_name;
      if (name.size() <= prefix.size() || name.size() > prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0) {
        continue;
      }
      std::string_view suffix = name.substr(prefix.size());
      bool stand_in = std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      });
      if (stand_in) unlinkat(dirfd(listing), entry->d_name, 0);
    }
    closedir(listing);
  }

  // Makes the new content durable, then puts it in the target's place.
  void Replace(const OpenFileRecord& record) {
    int fd = record.fd;
    if (fsync(fd) != 0 && errno != EINVAL) {
      int sync_error = errno;
      close(fd);
      if (!record.temporary.empty()) unlink(record.temporary.c_str());
      RaiseHostError(Operation::kSync, sync_error);
    }
    std::string named = record.temporary;
    if (record.unnamed) {
      named = StandInName(record.target, std::to_string(getpid()));
      char link_source[64];
      std::snprintf(link_source, sizeof link_source, "/proc/self/fd/%d", fd);
      bool linked = linkat(AT_FDCWD, link_source, AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0;
      if (!linked && errno == EEXIST) {  // left by a process with this id that was killed
        unlink(named.c_str());
        linked = linkat(AT_FDCWD, link_source, AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0;
      }
      if (!linked) {
        int link_error = errno;
        close(fd);
        RaiseHostError(Operation::kOpenOutput, link_error);
      }
    }
    close(fd);
    if (rename(named.c_str(), record.target.c_str()) != 0) {
      int rename_error = errno;
      unlink(named.c_str());
      RaiseHostError(Operation::kOpenOutput, rename_error);
    }
    std::string directory = ParentOf(record.target);
    if (std::find(replaced_directories_.begin(), replaced_directories_.end(), directory) ==
        replaced_directories_.end()) {
      replaced_directories_.push_back(directory);
    }
  }

  void WriteAll(int fd, const char* bytes, std::size_t size, Operation operation) {
    while (size > 0) {
      ssize_t wrote = write(fd, bytes, size);
      if (wrote > 0) {
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
      } else if (wrote == 0) {
        RaiseHostError(operation, ENOSPC);
      } else if (errno != EINTR) {
        RaiseHostError(operation, errno);
      }
    }
  }


  HostFile Remember(int fd, FileAccess access) {
    OpenFileRecord record;
    record.fd = fd;
    record.access = access;
    open_files_.push_back(record);
    return fd;
  }

  OpenFileRecord* Find(HostFile file) {
    for (OpenFileRecord& record : open_files_) {
      if (record.fd == file) return &record;
    }
    return nullptr;
  }

  OpenFileRecord Forget(HostFile file) {
    OpenFileRecord record;
    record.fd = file;
    for (auto it = open_files_.begin(); it != open_files_.end(); ++it) {
      if (it->fd == file) {
        record = *it;
        open_files_.erase(it);
        break;
      }
    }
    return record;
  }

  std::string drive_roots_[26];
  int current_drive_ = 2;
  std::vector<std::string> current_directory_;
  std::vector<OpenFileRecord> open_files_;
  std::vector<std::string> replaced_directories_;
  bool output_is_display_ = false;
  bool input_is_terminal_ = false;
  ScreenSize size_{0, 0};
  CursorPosition cursor_{1, 1};
};

}  // namespace

Host& SystemHost() {
  static PosixHost host;
  return host;
}

}  // namespace vortella
