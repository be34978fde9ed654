// The host contract (platform/host.h) as one table of cases, run against
// every host: the in-memory host the unit tests stand on and the POSIX host
// in a temporary directory (host_contract_test.cpp), and the Windows host
// under wine (host_contract_win32.cpp, from .ci/windows.sh). So the
// in-memory host is held to what the real hosts do, case for case.
//
// Each case plants what stands in an empty directory, asks the host one
// thing there and says what the host must give: the number raised (which
// ForecastOpen must foretell for an open, changing nothing), the bytes
// read, what QueryPath or ResolvePath says, and the directory as the host
// leaves it (every name in it, the stand-ins of a replacement included).
// Where a host gives otherwise for a reason of its own, the case says so
// for that host, with the reason. What a host cannot have at all (links in
// memory, a symbolic link under wine) its fixture says when asked to plant
// it, and the case is not run there.
//
// No test framework here: the Windows runner is a plain program.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace vortella::contract {

enum class HostKind { kMemory, kPosix, kWindows };
const char* HostName(HostKind host);

// What stands in the case's directory before the host is asked. Names are
// relative to it, "\" between directories.
enum class Planted {
  kFile,               // with the bytes
  kReadOnlyFile,       // with the bytes, marked read-only
  kDirectory,          //
  kReadOnlyDirectory,  // the directory planted before, closed: no file may be made in it
  kLink,               // a symbolic link to the name given as its bytes
  kHardLink,           // a second name of the file named as its bytes
};
struct Plant {
  Planted kind;
  std::string name;
  std::string bytes = {};
};

// A directory's names, each with its bytes; a directory's is "<directory>"
// and a symbolic link's "-> " and what it names.
using Listing = std::map<std::string, std::string>;
inline constexpr const char* kDirectoryEntry = "<directory>";

// What the host is asked.
enum class Step {
  kRead,                // OpenFile, read to the end, CloseFile
  kReadAndAppend,       // as kRead, with kNewBytes written at the end before the close
  kReplace,             // OpenFile(kReplace), kNewBytes written, CloseFile, CommitWrites
  kDiscard,             // OpenFile(kReplace), kNewBytes written, DiscardFile, CommitWrites
  kReplaceThroughHeld,  // as kReplace, closed by CloseReplacement through kHeldName
  kQuery,               // QueryPath
  kResolve,             // ResolvePath of the name's DOS path
};
inline constexpr const char* kNewBytes = "NEW";
inline constexpr const char* kHeldName = "HELD.DAT";

// What the host must give.
struct Outcome {
  int error = 0;                         // the number raised; 0 for none
  std::string read = {};                 // kRead, kReadAndAppend: the bytes read
  PathKind kind = PathKind::kMissing;    // kQuery
  bool writable = false;                 // kQuery
  bool other_names = false;              // kQuery
  std::string resolved = {};             // kResolve: the name whose full path it gives
  std::optional<Listing> after = {};     // the directory afterwards; unset: as planted
};

// A host that gives another outcome, and why.
struct Exception {
  HostKind host;
  Outcome outcome;
  const char* why;
};

struct Case {
  const char* name;
  std::vector<Plant> planted;
  Step step;
  std::string path;  // the name asked for
  FileAccess access = FileAccess::kInput;
  FinalLink link = FinalLink::kRefused;
  Outcome expected = {};
  std::vector<Exception> exceptions = {};
};

const std::vector<Case>& Cases();

// A host in an empty directory of its own, and what plants, lists and names
// files in that directory without asking the host.
class Fixture {
 public:
  virtual ~Fixture() = default;
  virtual HostKind Kind() const = 0;
  virtual Host& TheHost() = 0;
  // The name's DOS path, for ResolvePath.
  virtual std::string DosPath(const std::string& name) = 0;
  // The host's full path of the name, as ResolvePath gives it.
  virtual std::string FullPath(const std::string& name) = 0;
  // Plants it: empty, or why this host cannot have it.
  virtual std::string Make(const Plant& plant) = 0;
  virtual Listing List() = 0;
};

// The case on the fixture's host: empty when the host gave what the case
// says, else one line for each thing it gave otherwise.
struct Verdict {
  std::string not_run;  // why the host cannot have what the case plants
  std::vector<std::string> mismatches;
};
Verdict RunCase(Fixture& fixture, const Case& c);

}  // namespace vortella::contract
