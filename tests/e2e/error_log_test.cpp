// End-to-end: how the trap adds to an error log that is already there. The
// error is always the missing configuration, whose one log line is
// "VORTELLA.CFG File not found in current directory" (48 bytes and CR LF).
#include <gtest/gtest.h>

#include <string>

#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

const std::string kNew(kConfigMissingLog);
const std::string kEarlier = "03-01-1996 10:00:00 ERROR # 62  in  VORTELLA.EXE\r\n";

std::string Repeat(std::size_t count, char byte) { return std::string(count, byte); }

std::string EarlierLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += kEarlier;
  return lines;
}

struct LogCase {
  const char* name;
  const char* file_name;  // as the log is stored in the root directory
  std::string old_bytes;
  std::string new_bytes;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class E2eErrorLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(E2eErrorLog, GrowsFromItsEndOrFromItsFirstCtrlZ) {
  const LogCase& c = GetParam();
  DriveTree tree;
  tree.WriteFile(c.file_name, c.old_bytes);
  tree.MakeDir("BBS");

  const RunResult run = tree.Run({.working_dir = "BBS"});

  EXPECT_EQ(run.Status(), "exit 53") << run.err;
  EXPECT_TRUE(SameBytes(std::string(kBanner) + std::string(kConfigMissingScreen), run.out));
  EXPECT_TRUE(SameFiles({{c.file_name, c.new_bytes}}, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Append, E2eErrorLog,
    ::testing::Values(
        LogCase{"old_lines_kept", "TOLVERR.LOG", kEarlier + kEarlier, kEarlier + kEarlier + kNew},
        LogCase{"last_line_unended", "TOLVERR.LOG", "EARLIER", "EARLIER" + kNew},
        LogCase{"empty", "TOLVERR.LOG", "", kNew},
        LogCase{"ends_in_ctrl_z", "TOLVERR.LOG", kEarlier + "\x1a", kEarlier + kNew},
        LogCase{"only_ctrl_z", "TOLVERR.LOG", "\x1a", kNew},
        // Written over the Ctrl-Z; what the new bytes do not reach stays.
        LogCase{"ctrl_z_then_more", "TOLVERR.LOG", kEarlier + "\x1a" + Repeat(100, '#'),
                kEarlier + kNew + Repeat(51, '#')},
        LogCase{"first_of_two_ctrl_z", "TOLVERR.LOG", "A\x1a" "B\x1a" "C", "A" + kNew},
        // The Ctrl-Z must lie within the last 128 bytes.
        LogCase{"ctrl_z_128_from_the_end", "TOLVERR.LOG", "X\x1a" + Repeat(127, '#'),
                "X" + kNew + Repeat(78, '#')},
        LogCase{"ctrl_z_129_from_the_end", "TOLVERR.LOG", "X\x1a" + Repeat(128, '#'),
                "X\x1a" + Repeat(128, '#') + kNew},
        LogCase{"long_log_ending_in_ctrl_z", "TOLVERR.LOG", EarlierLines(30) + "\x1a",
                EarlierLines(30) + kNew},
        // The name is matched without regard to case; no second log appears.
        LogCase{"stored_in_lower_case", "tolverr.log", kEarlier, kEarlier + kNew}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
