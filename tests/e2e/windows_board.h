// The board of the end-to-end tests of the Windows build under wine: a
// SYSINFO.BBS caller, a stored list of one entry in both bulletins, and the
// lock file an earlier run left. Natively these tests are skipped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {

inline const std::string kWindowsCall = "03-14-1996 22:17:05 DARO DIRA";
inline const std::vector<std::string> kWindowsStored = {"03-14-1996 21:02:44 RURAD RODA"};
inline constexpr char kPlainPath[] = "BBS/TXT/VORTELLA.ASC";
inline constexpr char kColourPath[] = "BBS/TXT/VORTELLA.ANS";

// An environment variable's value, "" when it is not set.
inline std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A host path as a Windows program names it: through wine's drive Z:.
inline std::string OnDriveZ(std::string host_path) {
  std::replace(host_path.begin(), host_path.end(), '/', '\\');
  return "Z:" + host_path;
}

class WindowsBoardTest : public ::testing::Test {
 protected:
  // Skips the test unless the Windows build runs under wine with the test
  // program the variable names (none: the program alone); else sets the
  // board up.
  void SetUpBoard(const char* program_variable = nullptr) {
    if (!RunsWrapped() || (program_variable != nullptr && Setting(program_variable).empty())) {
      GTEST_SKIP() << "needs the Windows build under wine"
                   << (program_variable != nullptr ? std::string(" and ") + program_variable : std::string());
    }
    e2e::SetUpBoard(tree_, board_, Mode::kSysInfo, HostRecord(Mode::kSysInfo, "DARO DIRA"));
    tree_.WriteFile(kPlainPath, PlainBulletin(Mode::kSysInfo, board_, kWindowsStored));
    tree_.WriteFile(kColourPath, ColourBulletin(Mode::kSysInfo, board_, kWindowsStored));
    tree_.WriteFile(kLockFile, "");
    before_ = tree_.Files();
  }

  std::vector<std::string> NewList() const { return {kWindowsCall, kWindowsStored.front()}; }
  // The files after a run that recorded the call.
  std::map<std::string, std::string> Recorded() const {
    return WithBulletins(before_, Mode::kSysInfo, board_, NewList());
  }

  // The files after a run that stored the call but could not replace the
  // colour bulletin, and logged the error.
  std::map<std::string, std::string> ColourNotReplaced(int error) const {
    auto files = Recorded();
    files[kColourPath] = before_.at(kColourPath);
    files["TOLVERR.LOG"] = ErrorLogEntry("03-14-1996", "22:17:05", error);
    return files;
  }

  DriveTree tree_;
  Board board_;
  std::map<std::string, std::string> before_;
};

}  // namespace vortella::e2e
