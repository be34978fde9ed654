// End-to-end, POSIX only: a program installed set-user-id or set-group-id,
// or with file capabilities, refuses to run. Its caller chooses the drives, the working directory and
// the drop file; here the caller's DOOR32.SYS is a link to a file that only
// the program's privileged owner or group may read. The refusal comes
// before anything is looked at: one line on standard error, exit status 1,
// and the tree as it was, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/wrapped_program.h"

namespace vortella::e2e {
namespace {

constexpr char kRefusal[] = "vortella: refusing to run: it must not be installed set-user-id or set-group-id\n";
// The group whose members alone may read the secret.
constexpr unsigned kPrivilegedGroup = 4242;

struct Install {
  const char* name;
  unsigned mode;
  unsigned owner, group;
  const char* capabilities = nullptr;  // as setcap takes them
};

void PrintTo(const Install& install, std::ostream* os) { *os << install.name; }

struct Arguments {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const Arguments& arguments, std::ostream* os) { *os << arguments.name; }

// Why set-id bits would not take effect here, or "" when they do.
std::string WhySetIdIsIgnored(const std::string& program) {
  struct statvfs mount {};
  if (::statvfs(program.c_str(), &mount) != 0 || (mount.f_flag & ST_NOSUID) != 0) {
    return "the file system of " + program + " ignores set-id bits (nosuid)";
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("NoNewPrivs:") && line.find('1') != std::string::npos) {
      return "the tests run with no_new_privs, which ignores set-id bits";
    }
  }
  return "";
}

class SetIdInstall : public ::testing::TestWithParam<std::tuple<Install, Arguments>> {};

TEST_P(SetIdInstall, IsRefusedBeforeAnythingIsLookedAt) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to install the program set-id and run it unprivileged";
  if (RunsEmulated()) GTEST_SKIP() << "a build for another processor is started by the emulator, which no set-id bit reaches";
  const auto& [install, arguments] = GetParam();
  TempDir bin;
  const std::string program = bin.path() + "/vortella";
  std::filesystem::copy_file(TestedProgram(), program);
  ASSERT_EQ(::chown(program.c_str(), install.owner, install.group), 0);
  ASSERT_EQ(::chmod(program.c_str(), install.mode), 0);
  if (install.capabilities != nullptr) {
    const std::string command = std::string("setcap ") + install.capabilities + " " + program + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "setcap cannot give " << program << " capabilities";
  }
  if (const std::string why = WhySetIdIsIgnored(program); !why.empty()) GTEST_SKIP() << why;

  DriveTree tree;
  tree.WriteFile("BBS/VORTELLA.CFG", Board{}.Config());
  tree.MakeDir(kOutputDir);
  tree.WriteFile(
      "SECRET/DOOR32.SYS",
      ConfigText({"0", "0", "0", "THE VAULT", "1", "SECRET REAL NAME", "SECRET HANDLE", "100", "60", "1", "1"}), 0640);
  ASSERT_EQ(::chown(tree.HostPath("SECRET/DOOR32.SYS").c_str(), 0, kPrivilegedGroup), 0);
  ASSERT_EQ(::symlink(tree.HostPath("SECRET/DOOR32.SYS").c_str(), tree.HostPath("BBS/DOOR32.SYS").c_str()), 0);
  const auto before = tree.Files();

  ProcessOptions process;
  process.argv = {program};
  process.argv.insert(process.argv.end(), arguments.args.begin(), arguments.args.end());
  process.env = tree.BaseEnvironment();
  process.working_dir = tree.HostPath("BBS");
  process.unprivileged = true;
  const RunResult run = RunProcess(process);

  EXPECT_EQ(run.Status(), "exit 1") << run.err;
  EXPECT_TRUE(SameBytes(kRefusal, run.err));
  EXPECT_TRUE(SameBytes("", run.out));
  EXPECT_TRUE(SameFiles(before, tree.Files()));
}

INSTANTIATE_TEST_SUITE_P(
    Installs, SetIdInstall,
    ::testing::Combine(::testing::Values(Install{"set_user_id_root", 04755, 0, 0},
                                         Install{"set_group_id", 02755, 0, kPrivilegedGroup},
                                         // Reads any file, as its user and group.
                                         Install{"file_capabilities", 0755, 0, 0, "cap_dac_read_search+ep"}),
                       ::testing::Values(Arguments{"drop_file", {"/DROP=C:\\BBS\\DOOR32.SYS"}},
                                         Arguments{"help", {"--help"}}, Arguments{"version", {"--version"}})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

}  // namespace
}  // namespace vortella::e2e
