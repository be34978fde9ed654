// The board of the POSIX host's end-to-end tests, and what they do to it:
// a board in SysInfo mode with three callers stored, runs with the
// system-call shim preloaded (platform/syscall_shim.cpp) and its trace,
// things planted where the program's files belong, and processes of other
// users beside the runs.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {

inline const std::string kCaller = "DARO DIRA";
inline const std::vector<std::string> kStored = {"03-14-1996 21:02:44 RURAD RODA", "03-14-1996 19:40:10 VORED VAZU",
                                                 "03-13-1996 18:05:33 JOHN DOE"};
inline constexpr char kPlain[] = "BBS/TXT/VORTELLA.ASC";
inline constexpr char kColour[] = "BBS/TXT/VORTELLA.ANS";

// The one name under which a bulletin's new content waits for its rename.
inline std::string StandInOf(std::string_view bulletin) {
  const std::size_t slash = bulletin.rfind('/');
  return std::string(bulletin.substr(0, slash + 1)) + "." + std::string(bulletin.substr(slash + 1)) +
         ".vortella-new";
}

inline std::vector<std::string> NewList(const std::vector<std::string>& stored = kStored,
                                        const std::string& caller = kCaller) {
  std::vector<std::string> list = {Entry(kDefaultTime, caller)};
  list.insert(list.end(), stored.begin(), stored.end());
  return list;
}

// The board of these tests: SysInfo mode, three callers stored.
inline void SetUpStoredBoard(const DriveTree& tree, const Board& board = {},
                             const std::vector<std::string>& stored = kStored) {
  SetUpBoard(tree, board, Mode::kSysInfo, HostRecord(Mode::kSysInfo, kCaller));
  tree.WriteFile(kPlain, PlainBulletin(Mode::kSysInfo, board, stored));
  tree.WriteFile(kColour, ColourBulletin(Mode::kSysInfo, board, stored));
}

// A run of the board with the shim preloaded and these settings for it.
inline RunResult RunShimmed(const DriveTree& tree, std::vector<std::string> shim_settings,
                            bool unprivileged = false) {
  return tree.Run({.working_dir = "BBS",
                   .unprivileged = unprivileged,
                   .extra_env = std::move(shim_settings),
                   .preload = {VORTELLA_SHIM}});
}

inline std::string ErrorOutput(int number) { return CallerStepOutput() + ScreenErrorLine(number); }

inline std::map<std::string, std::string> WithLog(std::map<std::string, std::string> files, int number,
                                                  std::string_view before = "") {
  files["TOLVERR.LOG"] = std::string(before) + ErrorLogEntry("03-14-1996", "22:17:05", number);
  return files;
}

inline unsigned ModeOf(const DriveTree& tree, std::string_view relative) {
  struct stat info {};
  EXPECT_EQ(::lstat(tree.HostPath(relative).c_str(), &info), 0) << relative;
  return info.st_mode & 07777;
}

enum class Planted { kLinkToSecret, kDanglingLink, kFifo, kDevice, kSocket };

// Puts the thing in the path's place; false with the reason when the system
// here does not allow it.
inline bool Plant(const DriveTree& tree, const std::string& path, Planted planted, std::string& reason) {
  const std::string host = tree.HostPath(path);
  ::unlink(host.c_str());
  int made = 0;
  switch (planted) {
    case Planted::kLinkToSecret:
      tree.WriteFile("SECRET", "THE SYSOP'S PRIVATE NOTES\r\n", 0600);
      made = ::symlink(tree.HostPath("SECRET").c_str(), host.c_str());
      break;
    case Planted::kDanglingLink:
      made = ::symlink(tree.HostPath("NOWHERE/TARGET").c_str(), host.c_str());
      break;
    case Planted::kFifo:
      made = ::mkfifo(host.c_str(), 0666);
      break;
    case Planted::kDevice:  // the zero device, which never ends
      made = ::mknod(host.c_str(), S_IFCHR | 0666, makedev(1, 5));
      break;
    case Planted::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", host.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      ::close(fd);
      break;
    }
  }
  if (made != 0) reason = std::strerror(errno);
  return made == 0;
}

// The user of the neighbour processes.
inline constexpr unsigned kNeighbourId = 4242;

// A process of another user, kNeighbourId, with these supplementary groups.
class Neighbour {
 public:
  // Runs the action as that user and keeps the process (and what it holds)
  // until destroyed; the action's result comes back through Result().
  template <typename Action>
  explicit Neighbour(Action action, const std::vector<gid_t>& groups = {}) {
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(channel[0]);
      if (::setgroups(groups.size(), groups.data()) != 0 ||
          ::setresgid(kNeighbourId, kNeighbourId, kNeighbourId) != 0 ||
          ::setresuid(kNeighbourId, kNeighbourId, kNeighbourId) != 0) {
        ::_exit(1);
      }
      const char result = action();
      (void)!::write(channel[1], &result, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(channel[1]);
    char result = '?';
    EXPECT_EQ(::read(channel[0], &result, 1), 1);
    ::close(channel[0]);
    result_ = result;
  }
  ~Neighbour() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Neighbour(const Neighbour&) = delete;
  Neighbour& operator=(const Neighbour&) = delete;
  char Result() const { return result_; }

 private:
  pid_t pid_ = -1;
  char result_ = '?';
};

// The trace of a run: one line per call the shim saw, split into words.
inline std::vector<std::vector<std::string>> ReadTrace(const std::string& path) {
  std::vector<std::vector<std::string>> calls;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::istringstream words(line);
    std::vector<std::string> call;
    for (std::string word; words >> word;) call.push_back(word);
    calls.push_back(call);
  }
  return calls;
}

// The index of the first call from `from` on (or the last before `to`,
// when `last`) that matches; -1 when there is none.
inline int FindCall(const std::vector<std::vector<std::string>>& calls, const std::vector<std::string>& wanted,
                    int from, int to, bool last = false) {
  int found = -1;
  for (int i = std::max(from, 0); i < to && i < static_cast<int>(calls.size()); ++i) {
    if (calls[static_cast<std::size_t>(i)] == wanted) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}

}  // namespace vortella::e2e
