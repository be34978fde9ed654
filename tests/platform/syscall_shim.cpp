// vortella_syscall_shim: a library preloaded into the real program by the
// end-to-end tests (LD_PRELOAD), standing between it and the C library's
// file calls. It records what the program asks of the system, and makes the
// system fail or behave the way tired disks, network shares and stripped
// containers do.
//
//   VORTELLA_SHIM_TRACE=<file>   appends one line per call to the file:
//       "<call> <name>" or "<call> <name> <name>", where a name is a path
//       (a name in a directory given by its descriptor is the directory's
//       path, "/" and the name), or for a call on a descriptor the path it
//       was opened with (an unnamed file is "<directory>/#unnamed-<descriptor>").
//       Calls: open (open and openat), write, fsync, syncfs, fchmod, link,
//       rename, unlink, close.
//   VORTELLA_SHIM_FAIL=<rule>[;<rule>...]   a rule "<call>:<pattern>:<errno>"
//       makes every such call whose name ends with the pattern fail with that
//       errno (a pattern ending in "*": whose name holds what stands before
//       it; "*" alone: any name); errno by name, e.g. EIO, ESTALE.
//       Calls: open, tmpfile (an open of an unnamed file, by its
//       directory's name), read, fsync, syncfs, fchmod, fchown, link, rename,
//       fcntl (a lock), flock, access, faccessat. The errno SIGKILL kills
//       the process there.
//   VORTELLA_SHIM_PAUSE=<rule>[;<rule>...]   a rule "<call>:<pattern>:<file>"
//       holds every such call until the file exists, having made
//       "<file>.paused" to say that it waits (the same calls as above, and
//       fstat, held once it has been answered).
//   VORTELLA_SHIM_SHORT_READS=<n>   a read from a file gives at most n bytes.
//   VORTELLA_SHIM_SHORT_WRITES=<n>  a write to a file takes at most n bytes.
//   VORTELLA_SHIM_HIDE=<prefix>     paths under the prefix do not exist
//       (ENOENT), as /proc in a chroot.
//   VORTELLA_SHIM_NO_SIZE=<pattern> fstat of a file whose name matches
//       tells the size 0, as some file systems do for files with data.
//   VORTELLA_SHIM_NO_LINKS=<pattern> fstat of a file whose name matches
//       tells a link count of 0, as file systems that count no names do.
//
// Only the calls the program makes through the C library's entry points are
// seen; what the library does inside (the reads of a directory listing) is
// not.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr int kMaxDescriptors = 1024;
constexpr int kTraceDescriptor = 900;
// A name as the shim knows it: a path, perhaps with "/#unnamed-<descriptor>".
constexpr int kPathLength = 1200;
constexpr int kNameLength = kPathLength + 32;
char names[kMaxDescriptors][kNameLength];

template <typename F>
F Real(F& slot, const char* name) {
  if (slot == nullptr) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return slot;
}

int (*real_open)(const char*, int, ...);
int (*real_openat)(int, const char*, int, ...);
ssize_t (*real_read)(int, void*, size_t);
ssize_t (*real_write)(int, const void*, size_t);
int (*real_fsync)(int);
int (*real_syncfs)(int);
int (*real_fchmod)(int, mode_t);
int (*real_linkat)(int, const char*, int, const char*, int);
int (*real_fchown)(int, uid_t, gid_t);
int (*real_renameat)(int, const char*, int, const char*);
int (*real_unlinkat)(int, const char*, int);
int (*real_close)(int);
int (*real_fcntl)(int, int, ...);
int (*real_access)(const char*, int);
int (*real_faccessat)(int, const char*, int, int);
int (*real_flock)(int, int);
int (*real_fstat)(int, struct stat*);
int (*real_fcntl64)(int, int, ...);
int (*real_fstat64)(int, struct stat64*);

int trace_fd = -1;

const char* NameOf(int fd) { return fd >= 0 && fd < kMaxDescriptors && names[fd][0] != '\0' ? names[fd] : "?"; }

// The path a name stands for: a name in the directory of a descriptor is
// that directory's path, "/" and the name ("." the directory itself).
const char* FullName(int directory, const char* name, char (&full)[kPathLength]) {
  if (name[0] == '/' || directory == AT_FDCWD) return name;
  if (std::strcmp(name, ".") == 0) return NameOf(directory);
  std::snprintf(full, sizeof full, "%s/%s", NameOf(directory), name);
  return full;
}

void Remember(int fd, const char* path, bool unnamed) {
  if (fd < 0 || fd >= kMaxDescriptors) return;
  if (unnamed) {
    std::snprintf(names[fd], sizeof names[fd], "%s/#unnamed-%d", path, fd);
  } else {
    std::snprintf(names[fd], sizeof names[fd], "%s", path);
  }
}

void Trace(const char* call, const char* name, const char* other = nullptr) {
  if (trace_fd < 0) return;
  char line[2 * kNameLength + 16];
  int length = std::snprintf(line, sizeof line, other ? "%s %s %s\n" : "%s %s\n", call, name, other);
  if (length > 0) (void)!Real(real_write, "write")(trace_fd, line, static_cast<size_t>(length));
}

// The name ends with the pattern, or, for a pattern ending in "*", holds
// what stands before the "*".
bool Matches(const char* name, const char* pattern) {
  std::size_t a = std::strlen(name), b = std::strlen(pattern);
  if (b > 0 && pattern[b - 1] == '*') {
    std::string_view part(pattern, b - 1);
    return std::string_view(name).find(part) != std::string_view::npos;
  }
  return b <= a && std::strcmp(name + a - b, pattern) == 0;
}

int ErrnoNamed(const char* name) {
  static const struct {
    const char* name;
    int number;
  } kErrnos[] = {{"EIO", EIO},       {"ESTALE", ESTALE}, {"ENFILE", ENFILE},       {"EMFILE", EMFILE},
                 {"ENOMEM", ENOMEM}, {"EACCES", EACCES}, {"EPERM", EPERM},         {"ENOSPC", ENOSPC},
                 {"ENOLCK", ENOLCK}, {"EINVAL", EINVAL}, {"ENOENT", ENOENT},       {"ETIMEDOUT", ETIMEDOUT},
                 {"EDQUOT", EDQUOT}, {"ENOSYS", ENOSYS}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EISDIR", EISDIR},
                 {"EAGAIN", EAGAIN}};
  for (const auto& known : kErrnos) {
    if (std::strcmp(known.name, name) == 0) return known.number;
  }
  return EIO;
}

// The first rule "<call>:<pattern>:<action>" of the variable that names the
// call and matches the name: its action, copied; false when there is none.
bool FindRule(const char* variable, const char* call, const char* name, char (&action)[kPathLength]) {
  const char* rules = std::getenv(variable);
  if (rules == nullptr) return false;
  char copy[2 * kPathLength];
  std::snprintf(copy, sizeof copy, "%s", rules);
  char* save = nullptr;
  for (char* rule = strtok_r(copy, ";", &save); rule != nullptr; rule = strtok_r(nullptr, ";", &save)) {
    char* suffix = std::strchr(rule, ':');
    char* found = suffix != nullptr ? std::strchr(suffix + 1, ':') : nullptr;
    if (found == nullptr) continue;
    *suffix++ = '\0';
    *found++ = '\0';
    if (std::strcmp(rule, call) == 0 && Matches(name, suffix)) {
      std::snprintf(action, sizeof action, "%s", found);
      return true;
    }
  }
  return false;
}

// The errno a call on this name is to fail with, 0 when it is not to fail;
// the process is killed here instead when the rule says so.
int PlannedFailure(const char* call, const char* name) {
  char action[kPathLength];
  if (!FindRule("VORTELLA_SHIM_FAIL", call, name, action)) return 0;
  if (std::strcmp(action, "SIGKILL") == 0) ::kill(::getpid(), SIGKILL);
  return ErrnoNamed(action);
}

// Holds the call while its rule says so: makes "<file>.paused", then waits
// until the file is there.
void PauseIfPlanned(const char* call, const char* name) {
  char file[kPathLength];
  if (!FindRule("VORTELLA_SHIM_PAUSE", call, name, file)) return;
  char paused[kPathLength + 8];
  std::snprintf(paused, sizeof paused, "%s.paused", file);
  Real(real_close, "close")(Real(real_open, "open")(paused, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  while (Real(real_access, "access")(file, F_OK) != 0) ::usleep(5000);
}

bool Hidden(const char* path) {
  const char* prefix = std::getenv("VORTELLA_SHIM_HIDE");
  return prefix != nullptr && *prefix != '\0' && std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

// Fails the call when it is planned to; -1 with errno set then.
bool Fails(const char* call, const char* name) {
  PauseIfPlanned(call, name);
  int error = Hidden(name) ? ENOENT : PlannedFailure(call, name);
  if (error == 0) return false;
  errno = error;
  return true;
}

__attribute__((constructor)) void StartTrace() {
  const char* path = std::getenv("VORTELLA_SHIM_TRACE");
  if (path == nullptr || *path == '\0') return;
  int fd = Real(real_open, "open")(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  trace_fd = Real(real_fcntl, "fcntl")(fd, F_DUPFD_CLOEXEC, kTraceDescriptor);
  Real(real_close, "close")(fd);
}

}  // namespace

extern "C" {

// The mode argument of an open, which is there only when a file is made.
#define OPEN_MODE(flags)                                              \
  mode_t mode = 0;                                                    \
  if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) { \
    va_list arguments;                                                \
    va_start(arguments, flags);                                       \
    mode = static_cast<mode_t>(va_arg(arguments, int));               \
    va_end(arguments);                                                \
  }

int openat(int directory, const char* name, int flags, ...) {
  OPEN_MODE(flags);
  char full[kPathLength];
  const char* path = FullName(directory, name, full);
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if (Fails(unnamed ? "tmpfile" : "open", path)) return -1;
  int fd = Real(real_openat, "openat")(directory, name, flags, mode);
  if (fd >= 0 && fd != trace_fd) {
    Remember(fd, path, unnamed);
    Trace("open", NameOf(fd));
  }
  return fd;
}

int openat64(int directory, const char* name, int flags, ...) {
  OPEN_MODE(flags);
  return openat(directory, name, flags, mode);
}

int open(const char* path, int flags, ...) {
  OPEN_MODE(flags);
  return openat(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  OPEN_MODE(flags);
  return openat(AT_FDCWD, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (fd > STDERR_FILENO && Fails("read", NameOf(fd))) return -1;
  if (const char* most = std::getenv("VORTELLA_SHIM_SHORT_READS"); most != nullptr && fd > STDERR_FILENO) {
    size_t limit = static_cast<size_t>(std::strtoul(most, nullptr, 10));
    if (limit > 0 && size > limit) size = limit;
  }
  return Real(real_read, "read")(fd, buffer, size);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  if (fd > STDERR_FILENO && fd != trace_fd) {
    Trace("write", NameOf(fd));
    if (const char* most = std::getenv("VORTELLA_SHIM_SHORT_WRITES"); most != nullptr) {
      size_t limit = static_cast<size_t>(std::strtoul(most, nullptr, 10));
      if (limit > 0 && size > limit) size = limit;
    }
  }
  return Real(real_write, "write")(fd, bytes, size);
}

int fsync(int fd) {
  Trace("fsync", NameOf(fd));
  if (Fails("fsync", NameOf(fd))) return -1;
  return Real(real_fsync, "fsync")(fd);
}

int syncfs(int fd) {
  Trace("syncfs", NameOf(fd));
  if (Fails("syncfs", NameOf(fd))) return -1;
  return Real(real_syncfs, "syncfs")(fd);
}

int fchmod(int fd, mode_t mode) {
  Trace("fchmod", NameOf(fd));
  if (Fails("fchmod", NameOf(fd))) return -1;
  return Real(real_fchmod, "fchmod")(fd, mode);
}

int fchown(int fd, uid_t user, gid_t group) {
  if (Fails("fchown", NameOf(fd))) return -1;
  return Real(real_fchown, "fchown")(fd, user, group);
}

int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
  // A link made through /proc/self/fd/N names descriptor N.
  int fd = -1;
  char from_full[kPathLength], to_full[kPathLength];
  const char* source = FullName(from_directory, from, from_full);
  const char* target = FullName(to_directory, to, to_full);
  if (Fails("link", source) || Fails("link", target)) return -1;
  if (std::sscanf(from, "/proc/self/fd/%d", &fd) == 1) source = NameOf(fd);
  int linked = Real(real_linkat, "linkat")(from_directory, from, to_directory, to, flags);
  if (linked == 0) Trace("link", source, target);
  return linked;
}

int renameat(int from_directory, const char* from, int to_directory, const char* to) {
  char from_full[kPathLength], to_full[kPathLength];
  const char* source = FullName(from_directory, from, from_full);
  const char* target = FullName(to_directory, to, to_full);
  if (Fails("rename", target)) return -1;
  int renamed = Real(real_renameat, "renameat")(from_directory, from, to_directory, to);
  if (renamed == 0) Trace("rename", source, target);
  return renamed;
}

int rename(const char* from, const char* to) { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

int unlinkat(int directory, const char* name, int flags) {
  char full[kPathLength];
  Trace("unlink", FullName(directory, name, full));
  return Real(real_unlinkat, "unlinkat")(directory, name, flags);
}

int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }

int close(int fd) {
  if (fd == trace_fd) return 0;  // the trace stays open to the end
  if (fd > STDERR_FILENO) Trace("close", NameOf(fd));
  if (fd >= 0 && fd < kMaxDescriptors) names[fd][0] = '\0';
  return Real(real_close, "close")(fd);
}

}  // extern "C"

namespace {

// fcntl and fcntl64 (the name a 32-bit program built for large files calls,
// whose lock commands are the 64-bit ones), through the C library's own.
int Fcntl(int (*real)(int, int, ...), int fd, int command, void* argument) {
  bool lock = command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK || command == F_OFD_SETLKW;
#if defined(F_SETLK64)
  lock = lock || command == F_SETLK64 || command == F_SETLKW64;
#endif
  if (lock && Fails("fcntl", NameOf(fd))) return -1;
  int result = real(fd, command, argument);
  if (result >= 0 && (command == F_DUPFD || command == F_DUPFD_CLOEXEC)) Remember(result, NameOf(fd), false);
  return result;
}

// fstat and fstat64: a pause where the test plans one; a regular file the
// test names shows no size, a file it names no links.
template <typename Info>
int Fstat(int (*real)(int, Info*), int fd, Info* info) {
  int result = real(fd, info);
  PauseIfPlanned("fstat", NameOf(fd));
  const char* pattern = std::getenv("VORTELLA_SHIM_NO_SIZE");
  if (result == 0 && pattern != nullptr && S_ISREG(info->st_mode) && Matches(NameOf(fd), pattern)) info->st_size = 0;
  const char* unlinked = std::getenv("VORTELLA_SHIM_NO_LINKS");
  if (result == 0 && unlinked != nullptr && Matches(NameOf(fd), unlinked)) info->st_nlink = 0;
  return result;
}

}  // namespace

extern "C" {

int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Fcntl(Real(real_fcntl, "fcntl"), fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Fcntl(Real(real_fcntl64, "fcntl64"), fd, command, argument);
}

int fstat(int fd, struct stat* info) { return Fstat(Real(real_fstat, "fstat"), fd, info); }

int fstat64(int fd, struct stat64* info) { return Fstat(Real(real_fstat64, "fstat64"), fd, info); }

int faccessat(int directory, const char* name, int mode, int flags) {
  char full[kPathLength];
  if (Fails("faccessat", FullName(directory, name, full))) return -1;
  return Real(real_faccessat, "faccessat")(directory, name, mode, flags);
}

int flock(int fd, int operation) {
  if (Fails("flock", NameOf(fd))) return -1;
  return Real(real_flock, "flock")(fd, operation);
}

int access(const char* path, int mode) {
  if (Fails("access", path)) return -1;
  return Real(real_access, "access")(path, mode);
}

}  // extern "C"
