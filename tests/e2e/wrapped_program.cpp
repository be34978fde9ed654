#include "e2e/wrapped_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

namespace vortella::e2e {
namespace {

constexpr std::string_view kDrivePrefix = "VORTELLA_DRIVE_";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The wrapper's path: as given when it has a "/", else found in PATH.
std::string WrapperPath() {
  const std::string wrapper = Environment("VORTELLA_TEST_WRAPPER");
  if (wrapper.empty() || wrapper.find('/') != std::string::npos) return wrapper;
  std::string_view path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  while (!path.empty()) {
    const std::size_t colon = path.find(':');
    const std::string candidate = std::string(path.substr(0, colon)) + "/" + wrapper;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    path.remove_prefix(colon == std::string_view::npos ? path.size() : colon + 1);
  }
  return wrapper;
}

std::string PrefixFor(bool unprivileged) {
  return Environment(unprivileged ? "VORTELLA_TEST_WINEPREFIX_UNPRIVILEGED" : "WINEPREFIX");
}

// The target of a symbolic link, "" when there is none.
std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

char LowerLetter(char letter) { return static_cast<char>(letter - 'A' + 'a'); }

}  // namespace

std::string TestedProgram() {
  const std::string program = Environment("VORTELLA_TEST_EXE");
  return program.empty() ? std::string(VORTELLA_EXE) : program;
}

bool RunsWrapped() { return !Environment("VORTELLA_TEST_WRAPPER").empty(); }

std::string WithTestedLineEnds(std::string_view text) {
  std::string ended;
  for (char c : text) {
    if (c == '\n' && RunsWrapped()) ended += '\r';
    ended += c;
  }
  return ended;
}

bool RunsEmulated() { return std::string_view(VORTELLA_EMULATOR) != ""; }

namespace {

// The ELF machine a file is built for, 0 when it is no ELF file.
unsigned ElfMachine(const std::string& path) {
  unsigned char header[20] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = ::read(fd, header, sizeof header);
  ::close(fd);
  if (got != sizeof header || std::memcmp(header, "\x7f" "ELF", 4) != 0) return 0;
  return header[18] | static_cast<unsigned>(header[19]) << 8;  // e_machine, little-endian
}

// Whether the file is a program for the processor the tests are built for
// (under the emulator /proc/self/exe is the test program itself).
bool ForTheTarget(const std::string& path) {
  static const unsigned target = ElfMachine("/proc/self/exe");
  return target != 0 && ElfMachine(path) == target;
}

// A script that starts the program through the emulator, for a program of
// the build machine (a shell, prlimit) to start in its turn: it hands the
// program the libraries of kEmulatedPreload. One script a program, made
// once, where any user may run it.
constexpr std::string_view kEmulatedPreload = "VORTELLA_EMULATED_PRELOAD=";

// The scripts' directory, removed with them when the tests end.
struct ScriptDirectory {
  std::string path;
  std::vector<std::pair<std::string, std::string>> scripts;  // program, script
  ~ScriptDirectory() {
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

std::string EmulatingScript(const std::string& program) {
  static ScriptDirectory directory;
  auto& scripts = directory.scripts;
  for (const auto& [made_for, script] : scripts) {
    if (made_for == program) return script;
  }
  if (directory.path.empty()) {
    std::string pattern = "/tmp/vortella-emulated-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    ::chmod(pattern.c_str(), 0755);
    directory.path = pattern;
  }
  const std::string script = directory.path + "/" + std::to_string(scripts.size());
  const std::string text = std::string("#!/bin/sh\nexec ") + VORTELLA_EMULATOR +
                           " -E \"LD_PRELOAD=$VORTELLA_EMULATED_PRELOAD\" -U VORTELLA_EMULATED_PRELOAD '" +
                           program + "' \"$@\"\n";
  const int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ADD_FAILURE() << "write " << script << ": " << std::strerror(errno);
  }
  if (fd >= 0) ::close(fd);
  scripts.emplace_back(program, script);
  return script;
}

}  // namespace

void ThroughEmulator(std::vector<std::string>& argv, std::vector<std::string>& env) {
  if (!RunsEmulated() || argv.empty()) return;
  if (ForTheTarget(argv[0])) {
    std::vector<std::string> emulated = {VORTELLA_EMULATOR};
    std::vector<std::string> kept;
    for (std::string& setting : env) {
      if (setting.starts_with("LD_PRELOAD=")) {
        emulated.push_back("-E");
        emulated.push_back(std::move(setting));
      } else {
        kept.push_back(std::move(setting));
      }
    }
    env = std::move(kept);
    argv.insert(argv.begin(), emulated.begin(), emulated.end());
    return;
  }
  // A program of the build machine that starts the program itself (a shell
  // given it as an argument): the libraries wait for the script that
  // starts the program.
  for (std::string& setting : env) {
    if (setting.starts_with("LD_PRELOAD=")) setting = std::string(kEmulatedPreload) + setting.substr(11);
  }
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (ForTheTarget(argv[i])) argv[i] = EmulatingScript(argv[i]);
  }
}

bool WrappedRunsCanDropPrivileges() { return !PrefixFor(true).empty(); }

WrappedRun::WrappedRun(const std::string& root, std::vector<std::string>& argv,
                       std::vector<std::string>& env, bool unprivileged) {
  ThroughEmulator(argv, env);
  if (!RunsWrapped()) return;
  const std::string prefix = PrefixFor(unprivileged);
  if (prefix.empty()) {
    ADD_FAILURE() << "a run under " << Environment("VORTELLA_TEST_WRAPPER") << " needs "
                  << (unprivileged ? "VORTELLA_TEST_WINEPREFIX_UNPRIVILEGED" : "WINEPREFIX");
    return;
  }
  // One lock for every prefix: they all put the link "windows" in the tree.
  const std::string lock_path = PrefixFor(false) + "/vortella-e2e.lock";
  lock_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
    ADD_FAILURE() << "lock " << lock_path << ": " << std::strerror(errno);
  }

  const std::string devices = prefix + "/dosdevices/";
  Link(devices + "c:", root);
  std::vector<std::string> kept;
  for (const std::string& setting : env) {
    const std::string_view text = setting;
    if (text.starts_with(kDrivePrefix) && text.size() > kDrivePrefix.size() + 1 &&
        text[kDrivePrefix.size() + 1] == '=') {
      const char letter = text[kDrivePrefix.size()];
      if (letter >= 'A' && letter <= 'Z' && letter != 'C') {
        Link(devices + LowerLetter(letter) + ":", std::string(text.substr(kDrivePrefix.size() + 2)));
      }
      continue;  // the Windows program has the drives themselves
    }
    if (text.starts_with("LD_PRELOAD=") && !Environment("VORTELLA_TEST_WRAPPER_FAKETIME").empty()) {
      std::string preload = setting;
      const std::size_t at = preload.find(VORTELLA_FAKETIME_LIBRARY);
      if (at != std::string::npos) {
        preload.replace(at, std::string_view(VORTELLA_FAKETIME_LIBRARY).size(),
                        Environment("VORTELLA_TEST_WRAPPER_FAKETIME"));
      }
      kept.push_back(preload);
      continue;
    }
    kept.push_back(setting);
  }
  // Wine's own C: (windows, users, ...) stands in the tree for the run, so
  // that wine finds its system and what it writes there stays out of the
  // tree.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(prefix + "/drive_c", error)) {
    const std::string link = root + "/" + entry.path().filename().string();
    if (::symlink(entry.path().c_str(), link.c_str()) == 0) {
      system_links_.push_back(link);
    } else {
      ADD_FAILURE() << "symlink " << link << ": " << std::strerror(errno);
    }
  }

  // Wine brings the prefix up to date (into the tree) when wine.inf looks
  // newer than its last update: file times must stay real.
  kept.push_back("NO_FAKE_STAT=1");
  kept.push_back("WINEPREFIX=" + prefix);
  kept.push_back("WINEDEBUG=-all");
  kept.push_back("PATH=/usr/bin:/bin");
  kept.push_back("HOME=" + prefix);
  // Wine reads the host's file names and the run's arguments in the
  // locale's character set: UTF-8, as the tree's names are written.
  kept.push_back("LANG=C.UTF-8");
  env = std::move(kept);
  argv.insert(argv.begin(), WrapperPath());
}

WrappedRun::~WrappedRun() {
  for (const std::string& link : system_links_) ::unlink(link.c_str());
  for (auto it = saved_links_.rbegin(); it != saved_links_.rend(); ++it) {
    ::unlink(it->first.c_str());
    if (!it->second.empty()) (void)::symlink(it->second.c_str(), it->first.c_str());
  }
  if (lock_ >= 0) ::close(lock_);
}

void WrappedRun::Link(const std::string& link, const std::string& target) {
  saved_links_.emplace_back(link, LinkTarget(link));
  ::unlink(link.c_str());
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    ADD_FAILURE() << "symlink " << link << ": " << std::strerror(errno);
  }
}

}  // namespace vortella::e2e
