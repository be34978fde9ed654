// The host contract's table (host_contract.h) against the in-memory host and
// against the POSIX host in a temporary directory, case for case: where the
// two give otherwise, the in-memory host does not follow the real one.
#include "platform/host_contract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "e2e/drive_tree.h"
#include "platform/host_posix.h"
#include "platform/memory_host.h"

namespace vortella::contract {
namespace {

// Puts the table's cases to the in-memory host and to the POSIX host as one parameterised test.
// EveryHostCase pairs a host with a case, the test makes a new fixture for the pair, and RunCase
// works through that Fixture, so the test body is left to turn the verdict into a skip or into
// failures. PosixFixture changes the process's effective ids for its lifetime and an environment
// variable while it makes its host, so two of them must not live at once.
constexpr const char* kNoLinks = "the in-memory host has no links: the program's link rules are the real hosts'";

// The in-memory host, its drive C: the case's directory.
class MemoryFixture final : public Fixture {
 public:
  HostKind Kind() const override { return HostKind::kMemory; }
  Host& TheHost() override { return host_; }
  std::string DosPath(const std::string& name) override { return "C:\\" + name; }
  std::string FullPath(const std::string& name) override { return host_.FullPath(DosPath(name)); }
  std::string Make(const Plant& plant) override {
    switch (plant.kind) {
      case Planted::kReadOnlyFile:
        host_.SetFile(DosPath(plant.name), plant.bytes);
        host_.MarkReadOnly(DosPath(plant.name));
        return {};
      case Planted::kFile:
        host_.SetFile(DosPath(plant.name), plant.bytes);
        return {};
      case Planted::kReadOnlyDirectory:
        // The mark and the directory go into separate sets, so marking first is fine, and adding a
        // directory planted before changes nothing.
        host_.MarkReadOnly(DosPath(plant.name));
        [[fallthrough]];
      case Planted::kDirectory:
        host_.AddDirectory(DosPath(plant.name));
        return {};
      case Planted::kLink:
      case Planted::kHardLink:
        return kNoLinks;
    }
    return "unknown plant";
  }
  Listing List() override {
    Listing listing;
    // Cuts the drive and its backslash, three characters: "C:\SUB\X.DAT" is listed as "SUB\X.DAT".
    // The drive root itself is not among the directories.
    for (const auto& [path, bytes] : host_.Files()) listing[path.substr(3)] = bytes;
    for (const std::string& path : host_.Directories()) listing[path.substr(3)] = kDirectoryEntry;
    return listing;
  }

 private:
  MemoryHost host_;
};

// The POSIX host with drive C: mapped to a temporary directory, acting as
// the unprivileged user where the tests run as root (whom no permission
// bit refuses), as a board's runs do. Only the effective ids change: the
// user the host was started as stays root, so the links it follows are
// trusted for belonging to their target's owner.
class PosixFixture final : public Fixture {
 public:
  PosixFixture() {
    char real[PATH_MAX];
    // FullPath joins names to root_ as text, so symbolic links on the way to the directory are
    // resolved here, once, before the host sees it.
    root_ = ::realpath(directory_.path().c_str(), real) != nullptr ? real : directory_.path();
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(root_.c_str(), e2e::kUnprivilegedId, e2e::kUnprivilegedId), 0) << std::strerror(errno);
      // The group goes before the user, because without effective root the process may no longer
      // take on another group; the chown above needs root too.
      dropped_ = ::setegid(e2e::kUnprivilegedId) == 0 && ::seteuid(e2e::kUnprivilegedId) == 0;
      EXPECT_TRUE(dropped_) << std::strerror(errno);
    }
    const char* drive = std::getenv("VORTELLA_DRIVE_C");
    // Copied, since setenv may overwrite or free the string that getenv points to.
    const std::string saved = drive != nullptr ? drive : "";
    ::setenv("VORTELLA_DRIVE_C", root_.c_str(), 1);
    // The host has to take its drive from the variable while it is constructed: the old value, or
    // its absence, is restored straight after.
    host_ = std::make_unique<posix::PosixHost>();
    if (drive != nullptr) {
      ::setenv("VORTELLA_DRIVE_C", saved.c_str(), 1);
    } else {
      ::unsetenv("VORTELLA_DRIVE_C");
    }
  }
  ~PosixFixture() override {
    if (dropped_) {
      EXPECT_EQ(::seteuid(0), 0);
      EXPECT_EQ(::setegid(0), 0);
    }
  }

  HostKind Kind() const override { return HostKind::kPosix; }
  Host& TheHost() override { return *host_; }
  std::string DosPath(const std::string& name) override { return "C:\\" + name; }
  std::string FullPath(const std::string& name) override { return root_ + "/" + Slashed(name); }
  std::string Make(const Plant& plant) override {
    const std::string path = FullPath(plant.name);
    int made = 0;
    switch (plant.kind) {
      case Planted::kFile:
      case Planted::kReadOnlyFile: {
        std::ofstream file(path, std::ios::binary);
        if (!(file << plant.bytes).flush()) return plant.name + ": not written";
        made = plant.kind == Planted::kReadOnlyFile ? ::chmod(path.c_str(), 0444) : 0;
        break;
      }
      case Planted::kDirectory:
        made = ::mkdir(path.c_str(), 0755);
        break;
      case Planted::kReadOnlyDirectory:
        made = ::chmod(path.c_str(), 0555);
        break;
      case Planted::kLink:
        // The target is stored as relative text, read from the link's own directory, and need not
        // exist; the hard link below needs the full path of a file already planted.
        made = ::symlink(Slashed(plant.bytes).c_str(), path.c_str());
        break;
      case Planted::kHardLink:
        made = ::link(FullPath(plant.bytes).c_str(), path.c_str());
        break;
    }
    return made == 0 ? std::string() : plant.name + ": " + std::strerror(errno);
  }
  Listing List() override {
    Listing listing;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::string name = std::filesystem::relative(it->path(), root_).generic_string();
      std::string& entry = listing[Backslashed(name)];
      // Tested before the directory, because is_directory follows a link and would list a link to
      // a directory as the directory.
      if (it->is_symlink(error)) {
        entry = "-> " + Backslashed(std::filesystem::read_symlink(it->path(), error).generic_string());
      } else if (it->is_directory(error)) {
        entry = kDirectoryEntry;
      } else {
        std::ostringstream bytes;
        bytes << std::ifstream(it->path(), std::ios::binary).rdbuf();
        entry = bytes.str();
      }
    }
    return listing;
  }

 private:
  static std::string Slashed(std::string name) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    return name;
  }
  static std::string Backslashed(std::string name) {
    for (char& c : name) c = c == '/' ? '\\' : c;
    return name;
  }

  e2e::TempDir directory_;
  std::string root_;
  bool dropped_ = false;
  std::unique_ptr<posix::PosixHost> host_;
};

// Points into the table, so the vector that Cases returns must stay in place until the tests have
// run.
struct HostCase {
  HostKind host;
  const Case* c;
};

std::vector<HostCase> EveryHostCase() {
  std::vector<HostCase> cases;
  for (HostKind host : {HostKind::kMemory, HostKind::kPosix}) {
    for (const Case& c : Cases()) cases.push_back({host, &c});
  }
  return cases;
}

// GoogleTest finds this through the argument's namespace and prints it in place of the struct's
// raw bytes.
void PrintTo(const HostCase& c, std::ostream* os) { *os << HostName(c.host) << " " << c.c->name; }

class HostContract : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostContract, HostGivesWhatTheCaseSays) {
  const HostCase& param = GetParam();
  std::unique_ptr<Fixture> fixture;
  if (param.host == HostKind::kMemory) {
    fixture = std::make_unique<MemoryFixture>();
  } else {
    fixture = std::make_unique<PosixFixture>();
  }
  const Verdict verdict = RunCase(*fixture, *param.c);
  // Returns from the test, so a case whose plants the host cannot have is reported as skipped, not
  // passed.
  if (!verdict.not_run.empty()) GTEST_SKIP() << verdict.not_run;
  for (const std::string& mismatch : verdict.mismatches) ADD_FAILURE() << mismatch;
}

// Test names must be unique and hold just letters, digits and underscores: the host's name keeps
// the two runs of a case apart, and the table's names have to keep to these characters.
INSTANTIATE_TEST_SUITE_P(Table, HostContract, ::testing::ValuesIn(EveryHostCase()), [](const auto& info) {
  return std::string(HostName(info.param.host)) + "_" + info.param.c->name;
});

}  // namespace
}  // namespace vortella::contract
