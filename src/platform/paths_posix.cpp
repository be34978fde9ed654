// DOS drives and paths on POSIX systems.
//
// DOS drives are host directories: VORTELLA_DRIVE_<L> names the directory
// that is the root of drive L:, and C: is the host root "/" unless
// VORTELLA_DRIVE_C is set (set but empty, C: is not mapped, like any other
// drive whose variable is empty). The current drive is the mapped drive
// whose directory holds the working directory (the longest match wins) and
// its current directory is the rest of the working directory. When the
// working directory lies on no mapped drive, C: is current and its current
// directory is its root.
//
// A path is resolved as written, with no system call: "." and ".." are
// honoured and never climb above a drive root. Only where the system finds
// no name so spelt (an open or a look meets ENOENT or ENOTDIR) are its
// components matched against the directory entries without regard to ASCII
// case, an exact match first (SpeltOnDisk); a component that does not exist
// is used as written. So a board whose names are spelt as on disk costs no
// listing of any directory, however many files it holds. A directory on the
// way that does not exist is 76; one that cannot be searched is 75.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

// The settings that map the drives: this and the drive's letter.
constexpr char kDriveVariable[] = "VORTELLA_DRIVE_";

// Whether an environment setting's text begins with kDriveVariable; its
// ending NUL differs from every letter of the name, so no byte past it is
// read.
bool NamesADrive(const char* text) {
  for (std::size_t i = 0; i + 1 < sizeof kDriveVariable; ++i) {
    if (text[i] != kDriveVariable[i]) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// Splits a DOS path's directory part into components, honouring "." and
// ".." without climbing above the root.
template <typename Components>
void AppendComponents(std::string_view path, Components& components) {
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    std::string_view part = path.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.emplace_back(part);
  }
}

std::string FindIgnoringCase(const std::string& directory, const std::string& name) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return std::string();
  std::string found;
  while (dirent* entry = readdir(listing)) {
    if (EqualIgnoringCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(listing);
  return found;
}

// Finds each component after the root in its directory, exact spelling
// first, then without regard to case; a missing last component is kept as
// written, and so is a last one that begins with a dot: no DOS name does,
// so it is one of the program's own (a stand-in, a held list), always spelt
// as the program made it.
std::string MatchComponents(const std::string& root, const std::vector<std::string>& components) {
  struct stat info {};
  std::string path = root;
  for (std::size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    std::string candidate = JoinHost(path, components[i]);
    if (lstat(candidate.c_str(), &info) != 0) {
      if (errno == ENAMETOOLONG) RaiseError(kBadFileName, ENAMETOOLONG);
      std::string found = last && components[i].starts_with('.') ? std::string() : FindIgnoringCase(path, components[i]);
      if (!found.empty()) candidate = JoinHost(path, found);
    }
    if (!last) {
      if (stat(candidate.c_str(), &info) != 0) RaiseHostError(kPath, errno);
      if (!S_ISDIR(info.st_mode)) RaiseError(kPathNotFound, ENOTDIR);
    }
    path = candidate;
  }
  return path;
}

// The drives' roots, as the host mapped them, for SpeltOnDisk.
std::vector<std::string>& MappedRoots() {
  static std::vector<std::string>& roots = *new std::vector<std::string>;  // never destroyed (SystemHost)
  return roots;
}

// An absolute path with no empty, "." or ".." component.
bool IsPlainAbsolute(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Whether the path is the root or lies under it.
bool IsUnder(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path.front() == '/';
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinHost(const std::string& directory, std::string_view name) {
  std::string joined = directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

std::string SpeltOnDisk(const std::string& path) {
  const std::string* root = nullptr;
  for (const std::string& mapped : MappedRoots()) {
    if (IsUnder(path, mapped) && (root == nullptr || mapped.size() > root->size())) root = &mapped;
  }
  static const std::string& kHostRoot = *new std::string(1, '/');  // never destroyed (SystemHost)
  if (root == nullptr) root = &kHostRoot;
  std::vector<std::string> components;
  AppendComponents(std::string_view(path).substr(root->size()), components);
  try {
    // Most often only the last name is missing: where its directory is
    // there as written, only that name is looked for.
    // A name beginning with a dot is the program's own, spelt as it makes
    // it: there is nothing to find (a missing directory before it the open
    // or the look tells as missing).
    if (!components.empty() && components.back().starts_with('.')) return path;
    struct stat info {};
    const std::string parent = ParentOf(path);
    if (!components.empty() && stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      const std::string& leaf = components.back();
      if (lstat(path.c_str(), &info) == 0) return path;
      const std::string found = FindIgnoringCase(parent, leaf);
      return found.empty() ? path : JoinHost(parent, found);
    }
    return MatchComponents(*root, components);
  } catch (NumberedError& error) {
    // The path as written, for the error to name it.
    NameInError(error, {}, path, kDirectoryUnreached);
    throw;
  }
}

std::string SpeltIfMissing(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) return path;
  if (errno == ENAMETOOLONG) RaiseError(kBadFileName, ENAMETOOLONG);
  return errno == ENOENT || errno == ENOTDIR ? SpeltOnDisk(path) : path;
}

std::string PosixHost::ResolvePath(std::string_view dos_path) {
  if (dos_path.find('\0') != std::string_view::npos) RaiseError(kBadFileName);
  int drive = current_drive_;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = AsciiUpper(rest[0]);
    if (letter < 'A' || letter > 'Z') RaiseError(kBadFileName);
    drive = letter - 'A';
    rest.remove_prefix(2);
  }
  if (drive_roots_[drive].empty()) RaiseError(kPathNotFound, 0, std::string(kDriveNotMapped));
  // The names are only looked at where they stand, and the path is put
  // together once.
  std::vector<std::string_view> components;
  components.reserve(current_directory_.size() + 8);
  if (rest.empty() || !IsSeparator(rest.front())) {
    if (drive == current_drive_) components.assign(current_directory_.begin(), current_directory_.end());
  }
  AppendComponents(rest, components);
  // As written: the opens find it (SpeltOnDisk) where no name is spelt so.
  const std::string& root = drive_roots_[drive];
  std::size_t size = root.size();
  for (std::string_view part : components) size += 1 + part.size();
  std::string path;
  path.reserve(size);
  path = root;
  for (std::string_view part : components) {
    if (path.back() != '/') path += '/';
    path.append(part);
  }
  return path;
}

std::vector<DriveSetting> PosixHost::DriveSettings() {
  std::vector<DriveSetting> settings;
  for (int drive = 0; drive < 26; ++drive) {
    const bool given = !drive_settings_[drive].empty();
    if (!given && drive != 2) continue;
    std::string name = kDriveVariable + std::string(1, static_cast<char>('A' + drive));
    std::string value = given ? drive_settings_[drive].substr(name.size() + 1) : std::string();
    settings.push_back({static_cast<char>('A' + drive), std::move(name), given, std::move(value), drive_roots_[drive]});
  }
  return settings;
}

std::string PosixHost::CurrentDosDirectory() {
  std::string path(1, static_cast<char>('A' + current_drive_));
  path += ":\\";
  for (std::size_t i = 0; i < current_directory_.size(); ++i) {
    path.append(i == 0 ? "" : "\\").append(current_directory_[i]);
  }
  return path;
}

std::string PosixHost::ShownPath(const std::string& full_path) {
  try {
    return SpeltIfMissing(full_path);
  } catch (const NumberedError&) {
    return full_path;
  }
}

void PosixHost::MapDrives() {
  // One pass over the environment for VORTELLA_DRIVE_A to _Z; as with
  // getenv, the first setting of a name counts.
  constexpr std::size_t kPrefixLength = sizeof kDriveVariable - 1;
  bool seen[26] = {};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const char* text = *variable;
    if (!NamesADrive(text)) continue;
    char letter = text[kPrefixLength];
    if (letter < 'A' || letter > 'Z' || text[kPrefixLength + 1] != '=') continue;
    int drive = letter - 'A';
    const char* value = text + kPrefixLength + 2;
    if (seen[drive]) continue;
    seen[drive] = true;
    drive_settings_[drive] = text;
    if (*value != '\0') drive_roots_[drive] = value;
  }
  if (!seen[2]) drive_roots_[2].assign(1, '/');

  // A root that holds the working directory as written is already the real
  // path of its directory (a part of the working directory's, which the
  // system gives as the real one): only the others are asked for theirs.
  char cwd[PATH_MAX];
  const bool have_working = getcwd(cwd, sizeof cwd) != nullptr;
  const std::string working = have_working ? std::string(cwd) : std::string();
  for (std::string& root : drive_roots_) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty() || root == "/" || (have_working && IsPlainAbsolute(root) && IsUnder(working, root))) continue;
    char real[PATH_MAX];
    if (realpath(root.c_str(), real) != nullptr) root = real;
  }
  for (const std::string& root : drive_roots_) {
    if (!root.empty()) MappedRoots().push_back(root);
  }

  current_drive_ = 2;
  if (!have_working) return;
  std::size_t best = 0;
  bool found = false;
  for (int drive = 0; drive < 26; ++drive) {
    const std::string& root = drive_roots_[drive];
    if (root.empty()) continue;
    bool contains = root == "/" || working == root ||
                    (working.size() > root.size() && working.compare(0, root.size(), root) == 0 &&
                     working[root.size()] == '/');
    if (contains && (!found || root.size() > best)) {
      found = true;
      best = root.size();
      current_drive_ = drive;
    }
  }
  if (found) AppendComponents(std::string_view(working).substr(best), current_directory_);
}

}  // namespace vortella::posix
