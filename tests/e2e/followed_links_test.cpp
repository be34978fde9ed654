// End-to-end: the two files the program reads through a link, the drop
// file and VORTELLA.CFG, on the POSIX host. A link is followed only where it
// belongs to the running user or to the owner of what it leads to; one a
// neighbour has put in a shared directory is refused with 75, so that no
// private file of the board's user reaches the bulletins.
//
// They rest on POSIX owners, so they are not in the E2e suite that also runs
// against the Windows build.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/board.h"
#include "e2e/drive_tree.h"
#include "e2e/host_board.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {
namespace {

constexpr char kDropFile[] = "BBS/NODE2/DOOR32.SYS";
constexpr char kDropArgument[] = "/DROP=C:\\BBS\\NODE2\\DOOR32.SYS";
constexpr char kTarget[] = "PRIVATE/NOTES";
const std::string kPrivateLine = "SYSOP PW hunter2";

std::string Door32Sys(const std::string& handle) {
  return "2\r\n1234\r\n38400\r\nSAMPLE BOARD 2.1\r\n7\r\n" + handle + "\r\n" + handle + "\r\n30\r\n45\r\n1\r\n1\r\n";
}

struct LinkCase {
  const char* name;
  std::vector<unsigned> link_owners;  // the link at the name first, each leading to the next
  unsigned target_owner;
  bool followed;
};

// The board's user is the unprivileged one; the neighbour is kNeighbourId.
// In a chain, the board's user links the name into the neighbour's
// directory, where the neighbour's link (or another of the board's user's)
// leads on to the file.
const LinkCase kLinkCases[] = {
    {"the_running_users_own_link", {kUnprivilegedId}, kUnprivilegedId, true},
    {"a_neighbours_link_to_the_neighbours_file", {kNeighbourId}, kNeighbourId, true},
    {"a_neighbours_link_to_the_board_users_file", {kNeighbourId}, kUnprivilegedId, false},
    {"the_running_users_links_one_after_another", {kUnprivilegedId, kUnprivilegedId, kUnprivilegedId},
     kUnprivilegedId, true},
    {"a_chain_on_to_a_neighbours_link_to_the_neighbours_file", {kUnprivilegedId, kNeighbourId}, kNeighbourId, true},
    {"a_chain_on_to_a_neighbours_link_to_the_board_users_file", {kUnprivilegedId, kNeighbourId}, kUnprivilegedId,
     false},
    {"a_chain_from_a_neighbours_link_to_the_board_users_file", {kNeighbourId, kUnprivilegedId}, kUnprivilegedId,
     false},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// Puts the target (mode 0604 so that the board's user may read a
// neighbour's) and the links to it, the first at the path and the others
// in the neighbour's directory, each with its owner. The link at the path
// leads on by its whole path, the others by one relative to their own.
void PlantLink(const DriveTree& tree, const std::string& path, const std::string& bytes, const LinkCase& c) {
  tree.WriteFile(kTarget, bytes, 0604);
  ASSERT_EQ(::chown(tree.HostPath(kTarget).c_str(), c.target_owner, c.target_owner), 0);
  if (c.target_owner == kUnprivilegedId) tree.Chmod(kTarget, 0600);
  tree.MakeDir(path.substr(0, path.rfind('/')));
  tree.MakeDir("BBS/NEIGHBOUR");
  const std::size_t count = c.link_owners.size();
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    const std::string link = i == 0 ? path : "BBS/NEIGHBOUR/HOP" + std::to_string(i);
    const std::string next = last ? kTarget : "BBS/NEIGHBOUR/HOP" + std::to_string(i + 1);
    const std::string leads_to =
        i == 0 ? tree.HostPath(next) : (last ? "../../" + next : next.substr(next.rfind('/') + 1));
    ASSERT_EQ(::symlink(leads_to.c_str(), tree.HostPath(link).c_str()), 0) << link;
    ASSERT_EQ(::lchown(tree.HostPath(link).c_str(), c.link_owners[i], c.link_owners[i]), 0) << link;
  }
}

class FollowedLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FollowedLinks, DropFileIsReadThroughALinkOnlyOfItsOwnersOrTheRunningUsers) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as other users";
  const LinkCase& c = GetParam();
  DriveTree tree;
  SetUpStoredBoard(tree);
  PlantLink(tree, kDropFile, Door32Sys(kPrivateLine), c);
  const auto before = tree.Files();

  const RunResult run = tree.Run({.args = {kDropArgument}, .working_dir = "BBS", .unprivileged = true});

  if (c.followed) {
    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kPrivateLine)), run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, Board{}, NewList(kStored, kPrivateLine)),
                          tree.Files()));
  } else {
    EXPECT_TRUE(SameBytes(ErrorOutput(75), run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithLog(before, 75), tree.Files()));
  }
  // The dry run foretells it.
  const RunResult check =
      tree.Run({.args = {"--check", kDropArgument}, .working_dir = "BBS", .unprivileged = true});
  const std::string refused = "/BBS/NODE2/DOOR32.SYS: neither a file nor a directory";
  EXPECT_EQ(check.out.find(refused) != std::string::npos, !c.followed) << check.out;
}

TEST_P(FollowedLinks, ConfigurationIsReadThroughALinkOnlyOfItsOwnersOrTheRunningUsers) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as other users";
  const LinkCase& c = GetParam();
  DriveTree tree;
  SetUpStoredBoard(tree);
  const std::string config = tree.ReadFile("BBS/VORTELLA.CFG");
  ASSERT_EQ(::unlink(tree.HostPath("BBS/VORTELLA.CFG").c_str()), 0);
  PlantLink(tree, "BBS/VORTELLA.CFG", config, c);
  const auto before = tree.Files();

  const RunResult run = tree.Run({.working_dir = "BBS", .unprivileged = true});

  if (c.followed) {
    EXPECT_TRUE(SameBytes(RecordedOutput(Entry(kDefaultTime, kCaller)), run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithBulletins(before, Mode::kSysInfo, Board{}, NewList()), tree.Files()));
  } else {
    EXPECT_TRUE(SameBytes(std::string(kBanner) + ScreenErrorLine(75), run.out)) << run.err;
    EXPECT_TRUE(SameFiles(WithLog(before, 75), tree.Files()));
  }
}

// A neighbour who swaps the drop file for a link to a private file just as
// the run opens it, and back again just after, gains nothing: the name must
// still stand for the file that was opened.
TEST(HostFaults, DropFileSwappedForALinkDuringItsOpenIsRefused) {
  if (!CanDropPrivileges()) GTEST_SKIP() << "needs root to run as other users";
  DriveTree tree;
  SetUpStoredBoard(tree);
  const LinkCase neighbours{"", {kNeighbourId}, kUnprivilegedId, false};
  PlantLink(tree, "BBS/NODE2/LINK", Door32Sys(kPrivateLine), neighbours);
  tree.WriteFile(kDropFile, Door32Sys("NIGHT OWL"));
  tree.WriteFile("BBS/NODE2/PLAIN", Door32Sys("NIGHT OWL"));
  const auto swap = [&](const char* from, const std::string& pause) {
    for (int tries = 0; !tree.Exists(pause + ".paused") && tries < 2000; ++tries) ::usleep(5000);
    EXPECT_EQ(::rename(tree.HostPath(from).c_str(), tree.HostPath(kDropFile).c_str()), 0) << from;
    tree.WriteFile(pause, "");
  };
  RunResult run;
  std::thread swapping([&] {
    swap("BBS/NODE2/LINK", "opened");
    swap("BBS/NODE2/PLAIN", "looked");
  });
  run = tree.Run({.args = {kDropArgument},
                  .working_dir = "BBS",
                  .unprivileged = true,
                  .extra_env = {"VORTELLA_SHIM_PAUSE=open:/DOOR32.SYS:" + tree.HostPath("opened") +
                                ";fstat:/DOOR32.SYS:" + tree.HostPath("looked")},
                  .preload = {VORTELLA_SHIM}});
  swapping.join();

  EXPECT_TRUE(SameBytes(ErrorOutput(75), run.out)) << run.err;
  EXPECT_EQ(tree.ReadFile(kPlain).find(kPrivateLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(HostFaults, FollowedLinks, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortella::e2e
