// End-to-end: the command line as the system gives it. A /DROP= path through
// directories whose names go beyond ASCII (beyond the Windows code pages,
// too) names the drop file it names, and the caller's name in it, bytes of
// the DOS code page, reaches the bulletins unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

// DOOR32.SYS with the handle on line 7: "DÖRA DIRA" in code page 437.
constexpr char kDropFile[] =
    "2\r\n1234\r\n38400\r\nSAMPLE BOARD 2.1\r\n7\r\nDARO DIRA\r\nD\x99RA DIRA\r\n30\r\n45\r\n1\r\n1\r\n";
constexpr char kCaller[] = "D\x99RA DIRA";

struct PathCase {
  const char* name;
  std::string directory;  // of the drop file, under C:\BBS, in UTF-8
  std::string option;     // another argument, or ""
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class E2eCommandLine : public ::testing::TestWithParam<PathCase> {};

TEST_P(E2eCommandLine, DropPathBeyondAsciiNamesItsFile) {
  const PathCase& c = GetParam();
  const Mode mode = c.option.empty() ? Mode::kSysInfo : Mode::kLastUser;
  DriveTree tree;
  const Board board;
  tree.WriteFile("BBS/VORTELLA.CFG", board.Config());
  tree.MakeDir(kOutputDir);
  tree.WriteFile("BBS/" + c.directory + "/DOOR32.SYS", kDropFile);
  const auto before = tree.Files();
  std::vector<std::string> args = {"/DROP=C:\\BBS\\" + c.directory + "\\DOOR32.SYS"};
  if (!c.option.empty()) args.push_back(c.option);

  const RunResult run = tree.Run({.args = args, .working_dir = kBoardDir});

  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  const std::string entry = Entry(kDefaultTime, kCaller);
  EXPECT_TRUE(SameBytes(RecordedOutput(entry), run.out));
  EXPECT_TRUE(SameFiles(WithBulletins(before, mode, board, {entry}), tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, E2eCommandLine,
    ::testing::Values(PathCase{"latin_letter", "N\u00d6DE1", ""},
                      PathCase{"cyrillic_letters", "\u0423\u0417\u0415\u041b1", ""},
                      PathCase{"greek_letters_and_last_user_mode", "\u039a\u039f\u039c\u0392\u039f\u03a31", ":o"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
