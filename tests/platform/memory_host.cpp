// MemoryHost: the in-memory host of the unit tests.
#include "platform/memory_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/numbered_error.h"
#include "platform/cursor.h"

namespace vortella {
namespace {

// Keeps a DOS file system in memory and answers the host's calls from it, raising error numbers
// where a call is refused. FullPath turns names into the full paths under which files, directories
// and marks are kept. An open yields a handle to an OpenRecord, which reads, writes and seeks use
// until a close or discard removes it; a replacement's bytes wait in that record and reach files_
// at the close. Logged calls pass through Count, where a test can make one fail by its place in
// the log. Console output has a count of its own.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "C:\BBS\X.TXT" -> "C:\BBS"; a file in a drive root gives the drive, "C:".
std::string DirectoryOf(const std::string& full_path) {
  std::size_t slash = full_path.rfind('\\');
  return slash == std::string::npos ? std::string() : full_path.substr(0, slash);
}

std::string NameOf(const std::string& full_path) {
  std::size_t slash = full_path.rfind('\\');
  return slash == std::string::npos ? full_path : full_path.substr(slash + 1);
}

}  // namespace

// ---- Set-up and inspection --------------------------------------------------

bool DosNameOrder::operator()(const std::string& a, const std::string& b) const {
  // Names differing in ASCII case alone are equivalent, "x.txt" and "X.TXT" for one; other bytes
  // compare as they are.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return AsciiUpper(x) < AsciiUpper(y); });
}

// With "C:\BBS" current, "x.txt" gives "C:\BBS\x.txt", "/x.txt" gives "C:\x.txt" and "D:x.txt"
// gives "D:\x.txt", because one current directory is kept, not one for each drive. Parts such as
// ".." are not reduced, and nothing is checked for existence.
std::string MemoryHost::FullPath(std::string_view dos_path) const {
  std::string path;
  for (char c : dos_path) path += c == '/' ? '\\' : c;
  std::string current_drive = current_directory_.substr(0, 2);
  std::string drive = current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path.substr(0, 2);
    path.erase(0, 2);
  }
  if (!path.empty() && path.front() == '\\') return drive + path;
  const bool on_current_drive = AsciiUpper(drive[0]) == AsciiUpper(current_drive[0]);
  return (on_current_drive ? current_directory_ : drive) + '\\' + path;
}

void MemoryHost::AddDirectory(std::string_view dos_path) {
  std::string directory = FullPath(dos_path);
  while (!directory.empty() && directory.back() == '\\') directory.pop_back();
  // Its parents exist as well.
  while (directory.size() > 2) {
    // "C:\A\B" enters "C:\A\B" and "C:\A" and stops at "C:"; a drive root is not stored, as
    // DirectoryExists accepts a two-character path without looking.
    directories_.insert(directory);
    directory = DirectoryOf(directory);
  }
}

void MemoryHost::SetCurrentDirectory(std::string_view dos_path) {
  // "C:\" is kept as "C:", without the backslash that FullPath adds itself. An undeclared
  // directory is a mistake in the test, so it throws logic_error instead of raising a DOS number.
  std::string directory = FullPath(dos_path);
  while (directory.size() > 2 && directory.back() == '\\') directory.pop_back();
  if (!DirectoryExists(directory)) throw std::logic_error("MemoryHost: current directory not declared");
  current_directory_ = directory;
}

void MemoryHost::SetFile(std::string_view dos_path, std::string_view bytes) {
  std::string path = FullPath(dos_path);
  AddDirectory(DirectoryOf(path));
  files_[path] = std::string(bytes);
}

// The path need not exist yet. On a file the mark refuses writing; on a directory it refuses
// making files there, while existing ones can still be written in place.
void MemoryHost::MarkReadOnly(std::string_view dos_path) { read_only_.insert(FullPath(dos_path)); }
// A replacement closed by CloseReplacement cannot take a held name: its bytes go to the held path
// instead.
void MemoryHost::HoldFile(std::string_view dos_path) { held_.insert(FullPath(dos_path)); }

void MemoryHost::MarkForeign(std::string_view dos_path) { foreign_.insert(FullPath(dos_path)); }


bool MemoryHost::HasFile(std::string_view dos_path) const { return files_.count(FullPath(dos_path)) != 0; }

std::string MemoryHost::FileBytes(std::string_view dos_path) const {
  auto it = files_.find(FullPath(dos_path));
  return it == files_.end() ? std::string() : it->second;
}

// The index counts logged operations from 0, so 2 fails the third one, whatever its kind.
void MemoryHost::FailOperation(std::size_t index, int error_number) { failures_[index] = error_number; }

void MemoryHost::SetDisplay(bool on, ScreenSize size) {
  display_ = on;
  size_ = size;
}

// ---- Files ------------------------------------------------------------------

void MemoryHost::Count(HostOperationKind kind, const std::string& path, std::size_t size) {
  if (!keeping_records_) return;
  // Looked up before the push, while the log's size is still this operation's index. A failing
  // operation is logged too, marked as failed.
  auto failure = failures_.find(log_.size());
  log_.push_back({kind, path, size, failure != failures_.end()});
  if (failure != failures_.end()) RaiseError(failure->second);
}

MemoryHost::OpenRecord& MemoryHost::Opened(HostFile file) {
  auto it = open_.find(file);
  if (it == open_.end()) throw std::logic_error("MemoryHost: unknown or closed file handle");
  return it->second;
}

std::string& MemoryHost::BytesOf(OpenRecord& record) {
  // Handles that are not replacements work on the file's own bytes, so what one writes another on
  // the same path reads at once.
  return record.access == FileAccess::kReplace ? record.replacement : files_[record.path];
}

bool MemoryHost::MakesFileInReadOnlyDirectory(const std::string& full_path, FileAccess access) const {
  // A replacement makes a new file even where the name exists, so a read-only directory refuses
  // it; the other writing modes make one just when the name is missing.
  const bool makes = access == FileAccess::kReplace || (access != FileAccess::kInput && files_.count(full_path) == 0);
  return makes && read_only_.count(DirectoryOf(full_path)) != 0;
}

bool MemoryHost::DirectoryExists(const std::string& full_path) const {
  return full_path.size() == 2 || directories_.count(full_path) != 0;
}

// A name no file system holds: one with a NUL in it, or one longer than
// 255 characters.
static bool IsBadName(const std::string& full_path) {
  if (full_path.find('\0') != std::string::npos) return true;
  std::size_t start = 0;
  // Measures each part between backslashes: 255 characters pass, 256 do not. After the last part
  // start is one past the length, which ends the loop.
  for (std::size_t slash = full_path.find('\\'); start <= full_path.size(); slash = full_path.find('\\', start)) {
    if (slash == std::string::npos) slash = full_path.size();
    if (slash - start > 255) return true;
    start = slash + 1;
  }
  return false;
}

std::string MemoryHost::ResolvePath(std::string_view dos_path) {
  std::string path = FullPath(dos_path);
  // Comes before the directory checks, so a bad name in a missing directory raises kBadFileName.
  // The last name itself need not exist.
  if (IsBadName(path)) RaiseError(kBadFileName);
  if (NameOf(path).empty()) {
    // A path ending in a backslash names the directory itself, as on the
    // real host (the store locks its directory by such a path).
    path.pop_back();
    if (!DirectoryExists(path)) RaiseError(kPathNotFound);
    return path;
  }
  if (!DirectoryExists(DirectoryOf(path))) RaiseError(kPathNotFound);
  return path;
}

HostFile MemoryHost::OpenFile(const std::string& full_path, FileAccess access, FinalLink /*link*/) {
  // A planned failure comes ahead of the refusals below. Their order decides which number is
  // raised when several apply, and ForecastOpen must keep the same order.
  Count(HostOperationKind::kOpen, full_path);
  if (IsBadName(full_path)) RaiseError(kBadFileName);
  if (!DirectoryExists(DirectoryOf(full_path))) RaiseError(kPathNotFound);
  if (directories_.count(full_path) != 0) RaiseError(kPathFileAccessError);
  bool exists = files_.count(full_path) != 0;
  bool read_only = read_only_.count(full_path) != 0;
  if (MakesFileInReadOnlyDirectory(full_path, access)) RaiseError(kPathFileAccessError);
  OpenRecord record;
  record.path = full_path;
  record.access = access;
  switch (access) {
    case FileAccess::kInput:
      if (!exists) RaiseError(kFileNotFound);
      break;
    case FileAccess::kReplace:
    case FileAccess::kAppend:
      if (read_only) RaiseError(kPathFileAccessError);
      record.writable = true;
      break;
    case FileAccess::kRecord:
      // A read-only file still opens for records; the refusal comes at the first WriteFile.
      record.writable = !read_only;
      break;
  }
  // Append and record opens make a missing file at once, empty, and after the last refusal, so a
  // refused open leaves nothing behind. A replacement leaves files_ alone until it is closed.
  if (!exists && access != FileAccess::kInput && access != FileAccess::kReplace) files_[full_path] = std::string();
  HostFile file = next_file_++;
  open_[file] = std::move(record);
  return file;
}

std::size_t MemoryHost::ReadFile(HostFile file, char* buffer, std::size_t size) {
  OpenRecord& record = Opened(file);
  Count(HostOperationKind::kRead, record.path, size);
  if (record.access == FileAccess::kReplace) RaiseError(kPathFileAccessError);
  const std::string& bytes = BytesOf(record);
  // Also keeps the subtraction below from wrapping after a seek past the end. With 10 bytes,
  // position 8 and size 4, got is 2 and the next read gives 0.
  if (record.position >= bytes.size()) return 0;
  std::size_t got = std::min(size, bytes.size() - static_cast<std::size_t>(record.position));
  std::memcpy(buffer, bytes.data() + record.position, got);
  record.position += got;
  return got;
}

void MemoryHost::WriteFile(HostFile file, const char* bytes, std::size_t size) {
  OpenRecord& record = Opened(file);
  Count(HostOperationKind::kWrite, record.path, size);
  if (!record.writable) RaiseError(kPathFileAccessError);
  std::string& content = BytesOf(record);
  std::size_t at = static_cast<std::size_t>(record.position);
  // Fills a gap left by a seek with zeros: 2 bytes written at 5 in a 3-byte file make 7, with
  // zeros at 3 and 4.
  if (content.size() < at + size) content.resize(at + size, '\0');
  content.replace(at, size, bytes, size);
  record.position += size;
}

std::uint64_t MemoryHost::FileSize(HostFile file) {
  OpenRecord& record = Opened(file);
  Count(HostOperationKind::kSize, record.path);
  return BytesOf(record).size();
}

void MemoryHost::SeekFile(HostFile file, std::uint64_t offset) {
  OpenRecord& record = Opened(file);
  Count(HostOperationKind::kSeek, record.path, static_cast<std::size_t>(offset));
  record.position = offset;
}

void MemoryHost::CloseFile(HostFile file) {
  OpenRecord record = std::move(Opened(file));
  // Removed before Count can raise, so a close that fails still ends the handle, and a replacement
  // is lost while the old file stays.
  open_.erase(file);
  Count(HostOperationKind::kClose, record.path);
  if (record.access == FileAccess::kReplace) files_[record.path] = std::move(record.replacement);
}

Placement MemoryHost::CloseReplacement(HostFile file, const std::string& held_path, bool through_held) {
  OpenRecord record = std::move(Opened(file));
  open_.erase(file);
  Count(HostOperationKind::kClose, record.path);
  if (record.access != FileAccess::kReplace) return Placement::kReplaced;
  // The held name keeps its old bytes. What now stands at held_path is the user's own new file, so
  // a foreign mark there no longer applies.
  if (held_.count(record.path) != 0) {
    files_[held_path] = std::move(record.replacement);
    foreign_.erase(held_path);
    return Placement::kHeld;
  }
  files_[record.path] = std::move(record.replacement);
  if (through_held) files_.erase(held_path);
  return Placement::kReplaced;
}

bool MemoryHost::BelongsToUserOr(HostFile file, const std::string& /*model_path*/) {
  return foreign_.count(Opened(file).path) == 0;
}

void MemoryHost::DiscardFile(HostFile file) {
  // Called for its check: an unknown handle throws. Erasing the record drops a replacement's
  // bytes, but bytes written through other modes are already in the file and stay.
  Opened(file);
  open_.erase(file);
}

void MemoryHost::CommitWrites() { Count(HostOperationKind::kCommit, std::string()); }

void MemoryHost::HoldLock(const std::string& lock_path, const std::string& /*model_path*/, int /*timeout_seconds*/) {
  // The lock is granted at once and without waiting; a planned failure is what can make it raise.
  Count(HostOperationKind::kLock, lock_path);
}

PathState MemoryHost::QueryPath(const std::string& full_path, FinalLink /*link*/) {
  bool writable = read_only_.count(full_path) == 0;
  if (files_.count(full_path) != 0) return {PathKind::kFile, writable};
  if (DirectoryExists(full_path)) return {PathKind::kDirectory, writable};
  // A missing name in an existing directory is an answer, the default PathState; a missing
  // directory is an error.
  if (!DirectoryExists(DirectoryOf(full_path))) RaiseError(kPathNotFound);
  return {};
}

// Neither logs nor changes anything, and does not foresee failures planned with FailOperation.
Forecast MemoryHost::ForecastOpen(const std::string& full_path, FileAccess access, FinalLink /*link*/) {
  Forecast forecast;
  forecast.full_path = full_path;
  const bool exists = files_.count(full_path) != 0;
  const bool writes = access == FileAccess::kReplace || access == FileAccess::kAppend;
  if (IsBadName(full_path)) {
    forecast.error = kBadFileName;
  } else if (!DirectoryExists(DirectoryOf(full_path))) {
    forecast.error = kPathNotFound;
  } else if (directories_.count(full_path) != 0 || (writes && read_only_.count(full_path) != 0) ||
             MakesFileInReadOnlyDirectory(full_path, access)) {
    forecast.error = kPathFileAccessError;
  } else if (access == FileAccess::kInput && !exists) {
    forecast.error = kFileNotFound;
  }
  return forecast;
}

Forecast MemoryHost::ForecastLock(const std::string& lock_path) {
  return ForecastOpen(lock_path, FileAccess::kAppend, FinalLink::kRefused);
}

// The memory host keeps no groups.
bool MemoryHost::GroupStopsAtLock(const std::string&, const std::string&) { return false; }

// ---- Console, display, process -----------------------------------------------

void MemoryHost::CountOutput() {
  if (!keeping_records_) return;
  // Outputs are numbered from 0 apart from log_. A failing one has its start recorded but adds no
  // bytes, since the raise comes before the caller appends.
  bool failing = output_starts_.size() == failing_output_;
  output_starts_.push_back(output_.size());
  if (failing) RaiseError(kDeviceIoError);
}

void MemoryHost::WriteOutput(std::string_view bytes) {
  CountOutput();
  if (keeping_records_) output_.append(bytes);
  if (display_) AdvanceCursor(cursor_, size_, bytes);
}

void MemoryHost::ClearDisplay() {
  if (!display_) return;
  CountOutput();
  output_ += "\x1b[2J\x1b[H";
  cursor_ = {1, 1};
}

void MemoryHost::MoveCursor(int row, int column) {
  if (!display_) return;
  CountOutput();
  char sequence[32];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  output_ += sequence;
  cursor_ = {row, column};
}

// Throwing unwinds the stack and lets a test catch the code, where ending the process would end
// the test run.
void MemoryHost::Exit(int code) { throw ProcessExit{code}; }

}  // namespace vortella
