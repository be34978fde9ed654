// End-to-end: a new caller's name as it is listed, from each source. A name
// with control bytes or @-codes comes between ordinary callers: every call
// is listed once and in order, the crafted entry holds no control byte and
// no @-code, and a second call under the same name is the repeat it is.
// Ordinary names, "@" and "|" and "%" and letters beyond ASCII included, are
// listed byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

using namespace std::string_literals;

enum class Source { kSysInfo, kLastUser, kDoor32Sys };

constexpr char kDoor32Path[] = "BBS/NODE1/DOOR32.SYS";

Mode ModeOf(Source source) { return source == Source::kLastUser ? Mode::kLastUser : Mode::kSysInfo; }

// Puts the caller in the source's file; the arguments of a run that reads it.
std::vector<std::string> PutCaller(const DriveTree& tree, Source source, std::string_view name) {
  if (source != Source::kDoor32Sys) {
    tree.WriteFile(FilesOf(ModeOf(source)).host, HostRecord(ModeOf(source), name));
    return FilesOf(ModeOf(source)).args;
  }
  tree.WriteFile(kDoor32Path, "2\r\n1234\r\n38400\r\nSAMPLE BOARD\r\n7\r\nJohn Doe\r\n" + std::string(name) + "\r\n");
  return {"/DROP=C:\\BBS\\NODE1\\DOOR32.SYS"};
}

RunResult CallAt(const DriveTree& tree, Source source, std::string_view name, const char* frozen) {
  return tree.Run({.args = PutCaller(tree, source, name), .working_dir = kBoardDir, .frozen_time = frozen});
}

// Whether a byte a board's display acts on is left: a control byte, or an
// "@" with one or more bytes neither blank nor "@" up to the next "@".
bool HoldsACode(std::string_view entry) {
  for (std::size_t i = 0; i < entry.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(entry[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte != '@') continue;
    std::size_t end = entry.find_first_of(" @", i + 1);
    if (end != std::string_view::npos && end > i + 1 && entry[end] == '@') return true;
  }
  return false;
}

struct NameCase {
  std::string name;
  Source source;
  std::string read;    // the name the source holds
  std::string listed;  // and as it is listed
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class E2eListedName : public ::testing::TestWithParam<NameCase> {};

constexpr char kFirstTime[] = "1996-03-14 20:00:00";
constexpr char kCraftedTime[] = "1996-03-14 21:00:00";
constexpr char kRepeatTime[] = "1996-03-14 21:30:00";
constexpr char kLastTime[] = "1996-03-14 22:00:00";

TEST_P(E2eListedName, IsListedOnceInOrderBetweenOrdinaryCallers) {
  const NameCase& c = GetParam();
  const Mode mode = ModeOf(c.source);
  DriveTree tree;
  const Board board;
  tree.WriteFile("BBS/VORTELLA.CFG", board.Config());
  tree.MakeDir(kOutputDir);

  RunResult run = CallAt(tree, c.source, "FIRST CALLER", kFirstTime);
  ASSERT_EQ(run.Status(), "exit 0") << run.err;

  run = CallAt(tree, c.source, c.read, kCraftedTime);
  const std::string crafted = Entry(kCraftedTime, c.listed);
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  EXPECT_TRUE(SameBytes(RecordedOutput(crafted), run.out));
  EXPECT_FALSE(HoldsACode(crafted)) << Escaped(crafted);

  // The repeat test sees the name as it was stored.
  const std::vector<std::string> again = PutCaller(tree, c.source, c.read);
  const auto stored = tree.Files();
  run = tree.Run({.args = again, .working_dir = kBoardDir, .frozen_time = kRepeatTime});
  EXPECT_TRUE(SameBytes(CallerStepOutput() + OnConsole(c.listed) + " Was the previous Caller and won't be added again",
                        run.out));
  EXPECT_TRUE(SameFiles(stored, tree.Files()));

  const std::vector<std::string> args = PutCaller(tree, c.source, "LAST CALLER");
  const auto before = tree.Files();
  run = tree.Run({.args = args, .working_dir = kBoardDir, .frozen_time = kLastTime});
  EXPECT_EQ(run.Status(), "exit 0") << run.err;
  const std::vector<std::string> list = {Entry(kLastTime, "LAST CALLER"), crafted, Entry(kFirstTime, "FIRST CALLER")};
  EXPECT_TRUE(SameFiles(WithBulletins(before, mode, board, list), tree.Files()));
}

// Every control byte, in a name of 34 bytes; those a drop file cannot carry
// (CR, LF, Ctrl-Z end its lines or its data) are left out of its names.
std::string EveryControlByte(bool drop_file) {
  std::string name = "<";
  for (char c = '\x01'; c < '\x20'; ++c) {
    if (!drop_file || (c != '\r' && c != '\n' && c != '\x1a')) name += c;
  }
  return name + "\x7f>";
}

std::string Defused(std::string_view name) {
  std::string listed(name);
  for (char& c : listed) {
    if (c != '<' && c != '>') c = '?';
  }
  return listed;
}

std::vector<NameCase> Cases() {
  struct Named {
    const char* name;
    std::string read;
    std::string listed;
    bool in_a_drop_file;
  };
  const Named names[] = {
      {"every_control_byte", EveryControlByte(false), Defused(EveryControlByte(false)), false},
      {"every_control_byte_of_a_line", EveryControlByte(true), Defused(EveryControlByte(true)), true},
      {"zero_byte", "Al\0ex"s, "Alex", true},
      {"ctrl_z", "Mal\x1aX", "Mal?X", false},
      {"forged_entry", "Eve\r\n01-01-1990 00:00:00 FORGED", "Eve??01-01-1990 00:00:00 FORGED", false},
      {"command_code", "\x17XDEL C:\\*.*", "?XDEL C:\\*.*", true},
      {"escape_sequence", "\x1b[2J\x1b[1;1HWIPED", "?[2J?[1;1HWIPED", true},
      {"hangup_code", "@HANGUP@", "?HANGUP@", true},
      {"codes_back_to_back", "@QOFF@@DELAY:255@", "?QOFF??DELAY:255@", true},
      {"type_code", "@TYPE:C:\\SBBS\\CTRL\\MAIN.INI@", "?TYPE:C:\\SBBS\\CTRL\\MAIN.INI@", true},
      // Ordinary names.
      {"at_inside", "joe@home", "joe@home", true},
      {"at_first", "@Joe", "@Joe", true},
      {"at_between_blanks", "Joe @ Home @ Work", "Joe @ Home @ Work", true},
      {"pipe", "O'Brien | Co", "O'Brien | Co", true},
      {"percent", "50% Off", "50% Off", true},
      {"code_page_437", "\x99ric \x8e" "berg", "\x99ric \x8e" "berg", true},
      {"byte_ff", "ZO\xff" "E", "ZO\xff" "E", true},
  };
  std::vector<NameCase> cases;
  const std::pair<const char*, Source> sources[] = {
      {"sys_info_", Source::kSysInfo}, {"last_user_", Source::kLastUser}, {"door32_sys_", Source::kDoor32Sys}};
  for (const auto& [prefix, source] : sources) {
    for (const Named& n : names) {
      bool drop = source == Source::kDoor32Sys;
      if (drop ? !n.in_a_drop_file : n.read == EveryControlByte(true)) continue;
      cases.push_back({std::string(prefix) + n.name, source, n.read, n.listed});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sources, E2eListedName, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vortella::e2e
