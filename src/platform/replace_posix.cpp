// The crash-safe replacement of a file on POSIX systems.
//
// A file opened for replacement is written as a new file in its target's
// directory and takes the target's place only when it is closed: given its
// stand-in name, made durable (fsync), renamed over the target; at the end
// of the run the directory is made durable too. A kill at any moment leaves
// the target entirely old or entirely new, and a crash after the rename
// finds the new data under the target's name: it was made durable while the
// file had a name, which some file systems need to keep a file's data.
//
// All of it is done in the target's directory through one descriptor of it
// (OpenDirectory), so the directories on its path are looked up once and
// cannot be swapped under the run, and the stand-in's longer name is never
// joined to a long path.
//
// The new file is unnamed (O_TMPFILE) while it is written, so a run killed
// then leaves nothing behind; it is given its name through /proc/self/fd.
// Where that cannot be done (a file system without unnamed files, no /proc
// in a chroot or a container) it has the stand-in name from the start,
// created exclusively. Each target has one stand-in name, ".NAME.vortella-new":
// the runs are taken in turn by the node lock, so one found there belongs to
// a run that is over, and it is removed (the name itself, never what a link
// there leads to) and made again. The directory is never listed, so a run
// costs the same beside ten files or a hundred thousand, and no other name
// is ever removed.
//
// The target must be a regular file that may be written: a link, a pipe or
// a device in its place is refused, and the new file keeps the old one's
// permission bits (never its set-user-id, set-group-id or sticky bits) and,
// where the user is a member of it, its group: the board's nodes may be
// users of their own who share the board's group.
//
// A replacement may be given a name beside its target to hold the new
// content when the rename over the target is refused once that content is
// durable: it is renamed there instead. Given to go by way of that name, it
// is renamed there first and from there over the target, so that what
// stands at the held name is never older than the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/host_posix.h"
#include "platform/numbered_error.h"

namespace vortella::posix {
namespace {

constexpr std::string_view kStandInMark = ".vortella-new";

// Makes the stand-in's name with make (a result below 0 and errno on
// failure); a stand-in left there by a run that is over (EEXIST) is removed
// and the name made once more.
template <typename Make>
int ReplacingLeftOver(DirectoryHandle directory, const std::string& stand_in, Make make) {
  int made = make();
  if (made < 0 && errno == EEXIST) {
    unlinkat(directory.fd, stand_in.c_str(), 0);
    made = make();
  }
  return made;
}

constexpr char kDescriptors[] = "/proc/self/fd";

// The descriptor's name under kDescriptors (to_chars: the C library's
// formatted print costs more than the rest of the naming).
std::string DescriptorPath(int fd) {
  char path[sizeof kDescriptors + 16] = {};
  std::memcpy(path, kDescriptors, sizeof kDescriptors - 1);
  char* number = path + sizeof kDescriptors - 1;
  *number++ = '/';
  const char* end = std::to_chars(number, path + sizeof path, fd).ptr;
  return std::string(path, static_cast<std::size_t>(end - path));
}

// Whether an unnamed file can be given a name later: that goes through /proc.
bool CanNameUnnamedFiles() {
  static const bool can = access(kDescriptors, X_OK) == 0;
  return can;
}

// The new file: unnamed where it can be named later, else under the
// stand-in's name; -1 with errno set when the system refuses. Made with
// exactly the old file's bits, or, for a first one, with those of any new
// file.
int MakeNewFile(OpenedFile& opened, const std::string& stand_in, const mode_t* old_bits, bool umask_held_off) {
  const auto make = [&](const std::string& name, int flags) {
    if (old_bits == nullptr) return OpenAt(opened.directory.fd, name, flags);
    return umask_held_off ? OpenWithBits(opened.directory.fd, name, flags, *old_bits)
                          : OpenAt(opened.directory.fd, name, flags, *old_bits);
  };
  if (CanNameUnnamedFiles()) {
    int fd = make(".", O_TMPFILE | O_WRONLY);
    // A file system without unnamed files, or a system that does not know them.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
      opened.unnamed = fd >= 0;
      return fd;
    }
  }
  return ReplacingLeftOver(opened.directory, stand_in,
                           [&] { return make(stand_in, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW); });
}

// Gives the new file the old one's group and bits. Made with those bits,
// it most often has them already, and one look tells so. Where the umask
// took some away and the file system will not give them back (FAT, a share
// with fixed modes), it is made once more with the umask held off, so that
// it has them all the same; false with errno set when the system fails.
//
// A file made in the same directory with the same bits comes out as the
// one before it did (the umask, the directory's default access list and
// its set-group-id bit are the same): once one has been seen to have its
// old group and bits, the next like it is not looked at again.
bool KeepOldModes(OpenedFile& opened, const std::string& stand_in, const struct stat& old) {
  struct MadeRight {
    std::string directory;
    mode_t bits = 0;
    gid_t group = 0;
  };
  static MadeRight& made_right = *new MadeRight;  // never destroyed (SystemHost)
  const mode_t bits = old.st_mode & 0777;
  const std::string directory = ParentOf(opened.target);
  if (made_right.directory == directory && made_right.bits == bits && made_right.group == old.st_gid) return true;
  struct stat made {};
  if (fstat(opened.fd, &made) == 0 && (made.st_mode & 07777) == bits && made.st_gid == old.st_gid) {
    made_right = {directory, bits, old.st_gid};
    return true;
  }
  if (!GiveGroupAndBits(opened.fd, old.st_gid, bits)) return false;
  if (fstat(opened.fd, &made) != 0) return true;
  // Without the group, none of the group's bits are wanted.
  const mode_t wanted = made.st_gid == old.st_gid ? bits : bits & ~mode_t{S_IRWXG};
  if ((TakenByUmask(wanted) & ~made.st_mode) == 0) return true;
  close(opened.fd);
  opened.fd = MakeNewFile(opened, stand_in, &bits, true);
  return opened.fd >= 0 && GiveGroupAndBits(opened.fd, old.st_gid, bits);
}

void NameUnnamedFile(const OpenedFile& opened, const std::string& stand_in) {
  std::string source = DescriptorPath(opened.fd);
  int linked = ReplacingLeftOver(opened.directory, stand_in, [&] {
    return linkat(AT_FDCWD, source.c_str(), opened.directory.fd, stand_in.c_str(), AT_SYMLINK_FOLLOW);
  });
  if (linked != 0) RaiseHostError(kOpenOutput, errno);
}

// The replacement's hold on its directory, which is its own unless a
// replaced directory's handle serves it.
void LetGoOfDirectory(const OpenedFile& opened) {
  if (!opened.directory_shared) close(opened.directory.fd);
}

}  // namespace

std::string StandInLeaf(std::string_view leaf) {
  std::string name(1, '.');
  name.append(leaf).append(kStandInMark);
  return name;
}

void DropStandIn(const OpenedFile& opened) {
  if (opened.fd >= 0 && !opened.unnamed) unlinkat(opened.directory.fd, StandInLeaf(LeafOf(opened.target)).c_str(), 0);
  LetGoOfDirectory(opened);
}

HostFile PosixHost::OpenReplacement(const std::string& target) {
  OpenedFile opened;
  opened.access = FileAccess::kReplace;
  opened.target = target;
  try {
    opened.directory = ReplacementDirectory(ParentOf(target), opened.directory_shared);
  } catch (const NumberedError& error) {
    // A directory spelt otherwise on disk.
    if (error.number != kPathNotFound) throw;
    const std::string spelt = SpeltOnDisk(target);
    if (spelt == target) throw;
    return OpenReplacement(spelt);
  }
  const std::string leaf = LeafOf(target);
  const std::string stand_in = StandInLeaf(leaf);
  // The target must be a regular file that may be written: the refusal
  // comes now, when the channel opens, as it would for the file itself. It
  // is not opened: whoever watches it for a close after writing (the board's
  // web page) must see only the new one arrive.
  // The plain bulletin was opened as the store moments before, under the
  // node lock, which holds the other nodes off: that open's look stands for
  // it. Whoever else changes the name meanwhile (the account itself, anyone
  // who may write the directory) meets what the rename does: the name is
  // replaced, nothing there is followed, and the new file has the store's
  // bits and group.
  struct stat old = last_input_;
  const bool replacing = (target == last_input_path_ && S_ISREG(old.st_mode)) ||
                         fstatat(opened.directory.fd, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replacing && errno == ENOENT) {
    // Made only where no name is there in any letter case.
    std::string spelt;
    try {
      spelt = SpeltOnDisk(target);
    } catch (const NumberedError&) {
      LetGoOfDirectory(opened);
      throw;
    }
    if (spelt != target) {
      LetGoOfDirectory(opened);
      return OpenReplacement(spelt);
    }
    errno = ENOENT;
  }
  int error = replacing || errno == ENOENT ? 0 : errno;
  if (replacing && !S_ISREG(old.st_mode)) {
    error = EINVAL;
  } else if (replacing && !OwnerMayWrite(old) &&
             MayUse(opened.directory.fd, leaf, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno;
  }
  const mode_t old_bits = old.st_mode & 0777;
  if (error == 0) {
    opened.fd = MakeNewFile(opened, stand_in, replacing ? &old_bits : nullptr, false);
    if (opened.fd < 0) {
      error = errno;
    } else if (replacing && !KeepOldModes(opened, stand_in, old)) {
      error = errno;
      if (opened.fd >= 0) close(opened.fd);
    }
  }
  if (error != 0) {
    DropStandIn(opened);
    RaiseHostError(kOpenOutput, error);
  }
  open_files_.push_back(opened);
  return opened.fd;
}

Placement PosixHost::Replace(OpenedFile& opened, const std::string& held_leaf, bool through_held) {
  const int fd = opened.fd;
  const int directory = opened.directory.fd;
  const std::string leaf = LeafOf(opened.target);
  const std::string stand_in = StandInLeaf(leaf);
  bool renamed = false;
  Placement placement = Placement::kReplaced;
  try {
    if (opened.unnamed) {
      NameUnnamedFile(opened, stand_in);
      opened.unnamed = false;
    }
    if (fsync(fd) != 0) RaiseHostError(kSync, errno);
    const std::string& first = through_held ? held_leaf : leaf;
    if (renameat(directory, stand_in.c_str(), directory, first.c_str()) != 0) {
      // Complete and durable, the new content is held when the target
      // refuses it.
      const int error = errno;
      if (held_leaf.empty() || through_held || renameat(directory, stand_in.c_str(), directory, held_leaf.c_str()) != 0) {
        RaiseHostError(kOpenOutput, error);
      }
      placement = Placement::kHeld;
    } else if (through_held && renameat(directory, held_leaf.c_str(), directory, leaf.c_str()) != 0) {
      placement = Placement::kHeld;
    }
    renamed = true;
    RememberReplacedDirectory(ParentOf(opened.target), opened, fd);
  } catch (const NumberedError&) {
    close(fd);
    if (!renamed) DropStandIn(opened);
    throw;
  }
  close(fd);
  return placement;
}

// A second file replaced in a directory is made in it through the handle
// the first one was: the directory is looked up once a run, and both files
// land in the directory that is synced.
DirectoryHandle PosixHost::ReplacementDirectory(const std::string& path, bool& shared) {
  for (const ReplacedDirectory& known : replaced_directories_) {
    if (known.path == path && !known.whole_file_system) {
      shared = true;
      return {known.fd, true};
    }
  }
  shared = false;
  return OpenDirectory(path, kOpenOutput);
}

void PosixHost::RememberReplacedDirectory(const std::string& path, const OpenedFile& opened, int file_fd) {
  const DirectoryHandle directory = opened.directory;
  for (const ReplacedDirectory& known : replaced_directories_) {
    if (known.path == path) {
      LetGoOfDirectory(opened);
      return;
    }
  }
  ReplacedDirectory replaced{path, directory.fd, false};
  if (!directory.readable) {
    // A directory that may be written but not read cannot be opened to be
    // synced: the whole file system is, through the file just put in it.
    close(directory.fd);
    replaced.fd = fcntl(file_fd, F_DUPFD_CLOEXEC, 0);
    replaced.whole_file_system = true;
    if (replaced.fd < 0) RaiseHostError(kSync, errno);
  }
  replaced_directories_.push_back(replaced);
}

void PosixHost::CommitWrites() {
  int sync_error = 0;
  for (const ReplacedDirectory& replaced : replaced_directories_) {
    int synced = replaced.whole_file_system ? syncfs(replaced.fd) : fsync(replaced.fd);
    if (synced != 0 && sync_error == 0) sync_error = errno;
    close(replaced.fd);
  }
  replaced_directories_.clear();
  if (sync_error != 0) RaiseHostError(kSync, sync_error);
}

}  // namespace vortella::posix
