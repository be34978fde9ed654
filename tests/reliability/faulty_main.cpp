// vortella_faulty: the program on the real host with one chosen file
// operation failing (see platform/faulty_host.h). VORTELLA_FAULT holds the
// plan, e.g. "17:61"; without it nothing fails and the run only counts.
// VORTELLA_FAULT_TIME, e.g. "1996-03-14 22:17:05", freezes the clock.
//
// The executable is linked with --wrap for fsync, linkat, renameat and unlinkat,
// so the calls that the POSIX host makes inside a close (make the new file
// durable, give it a name, put it in its target's place, remove a stand-in)
// and when it commits the directories are counted and can fail too.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/faulty_host.h"
#include "run/run.h"

namespace {

vortella::FaultyHost* active_host = nullptr;

// True when the system call is to fail; errno is then set.
bool SystemCallFails(const char* kind) {
  if (active_host == nullptr || !active_host->CountOperation(kind)) return false;
  errno = active_host->FailureErrno();
  return true;
}

}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_unlinkat(int dir, const char* path, int flags);

int __wrap_fsync(int fd) {
  struct stat info {};
  bool directory = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  if (SystemCallFails(directory ? "fsync-dir" : "fsync")) return -1;
  return __real_fsync(fd);
}

int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (SystemCallFails("link")) return -1;
  return __real_linkat(from_dir, from, to_dir, to, flags);
}

int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (SystemCallFails("rename")) return -1;
  return __real_renameat(from_dir, from, to_dir, to);
}

int __wrap_unlinkat(int dir, const char* path, int flags) {
  if (SystemCallFails("unlink")) return -1;
  return __real_unlinkat(dir, path, flags);
}
}

int main(int argc, char** argv) {
  const char* plan_text = std::getenv("VORTELLA_FAULT");
  const char* time_text = std::getenv("VORTELLA_FAULT_TIME");
  static vortella::FaultyHost host(vortella::SystemHost(),
                                   vortella::ParseFaultPlan(plan_text != nullptr ? plan_text : ""),
                                   vortella::ParseMoment(time_text != nullptr ? time_text : ""));
  active_host = &host;
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  vortella::ExecuteRun(host, arguments);
}
