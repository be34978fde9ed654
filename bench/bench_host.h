// A small in-memory host for the benchmarks: files in a map by upper-cased
// path, standard output counted and dropped, a fixed clock, and Exit thrown
// as BenchExit so that a benchmark can run a step that ends the process.
// It keeps none of the checks or logs a test host needs, so that what is
// timed is the program's own work.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/numbered_error.h"
#include "platform/host.h"

namespace vortella_bench {

// Thrown by Exit in place of ending the process, so a benchmark loop can catch it, read the code
// and start its next pass.
struct BenchExit {
  int code;
};

class BenchHost final : public vortella::Host {
 public:
  // Stores the bytes under the path exactly as given; since lookups are case-sensitive, pass the
  // upper-cased form that ResolvePath yields.
  void SetFile(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
  // Asking for a path that was never stored adds an empty file under it, which a later OpenFile
  // for input would then find.
  const std::string& File(const std::string& path) { return files_[path]; }
  std::size_t OutputBytes() const { return output_bytes_; }

  // Only ASCII letters change and no directory is added: "c:\bbs\a.asc" becomes "C:\BBS\A.ASC",
  // while a bare name stays bare.
  std::string ResolvePath(std::string_view dos_path) override {
    std::string path(dos_path);
    for (char& c : path) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return path;
  }

  // The returned file number is the handle's index in the table. A missing input file throws 53
  // before anything is added, so a failed open leaves no handle behind.
  vortella::HostFile OpenFile(const std::string& full_path, vortella::FileAccess access, vortella::FinalLink) override {
    Handle handle{full_path, access, 0, std::string(), true};
    if (access == vortella::FileAccess::kInput && files_.find(full_path) == files_.end()) {
      throw vortella::NumberedError{53};
    }
    handles_.push_back(std::move(handle));
    return static_cast<vortella::HostFile>(handles_.size() - 1);
  }

  std::size_t ReadFile(vortella::HostFile file, char* buffer, std::size_t size) override {
    Handle& handle = handles_[static_cast<std::size_t>(file)];
    const std::string& bytes = files_[handle.path];
    // Reading 700 bytes through a 512-byte buffer gives 512, then 188, then 0 at the end.
    std::size_t got = handle.position < bytes.size() ? std::min(size, bytes.size() - handle.position) : 0;
    bytes.copy(buffer, got, handle.position);
    handle.position += got;
    return got;
  }

  void WriteFile(vortella::HostFile file, const char* bytes, std::size_t size) override {
    Handle& handle = handles_[static_cast<std::size_t>(file)];
    // Output gathers in the handle, so the stored file keeps its old bytes until CloseFile.
    handle.written.append(bytes, size);
  }

  std::uint64_t FileSize(vortella::HostFile file) override {
    return files_[handles_[static_cast<std::size_t>(file)].path].size();
  }

  void SeekFile(vortella::HostFile file, std::uint64_t offset) override {
    handles_[static_cast<std::size_t>(file)].position = static_cast<std::size_t>(offset);
  }

  void CloseFile(vortella::HostFile file) override {
    Handle& handle = handles_[static_cast<std::size_t>(file)];
    // Swapping hands the new bytes over without copying them. It has to come before Release, which
    // may destroy the handle this reference points to.
    if (handle.access == vortella::FileAccess::kReplace) files_[handle.path].swap(handle.written);
    Release(file);
  }

  // Reports the file as replaced every time, so WritePlainBulletin never takes its held-list
  // branch here.
  vortella::Placement CloseReplacement(vortella::HostFile file, const std::string&, bool) override {
    CloseFile(file);
    return vortella::Placement::kReplaced;
  }
  bool BelongsToUserOr(vortella::HostFile, const std::string&) override { return true; }
  // Skips CloseFile's swap, so what was written is dropped and the stored file stays as it was.
  void DiscardFile(vortella::HostFile file) override { Release(file); }
  void CommitWrites() override {}
  void HoldLock(const std::string&, const std::string&, int) override {}
  void ReleaseLock() override {}
  // Only --check asks, which is not benchmarked.
  vortella::PathState QueryPath(const std::string&, vortella::FinalLink) override { return {}; }
  vortella::Forecast ForecastOpen(const std::string&, vortella::FileAccess, vortella::FinalLink) override { return {}; }
  vortella::Forecast ForecastLock(const std::string&) override { return {}; }
  bool GroupStopsAtLock(const std::string&, const std::string&) override { return false; }
  std::string CurrentDosDirectory() override { return "C:\\BBS"; }

  void WriteOutput(std::string_view bytes) override { output_bytes_ += bytes.size(); }
  bool OutputIsDisplay() override { return false; }
  bool InputIsTerminal() override { return false; }
  vortella::ScreenSize DisplaySize() override { return {25, 80}; }
  vortella::CursorPosition Cursor() override { return {1, 1}; }
  void ClearDisplay() override {}
  void MoveCursor(int, int) override {}
  void WaitForKey() override {}
  void WriteErrorLine(std::string_view) override {}
  std::string SystemErrorText(int) override { return std::string(); }
  // A constant time keeps entries the same length and text on each pass.
  vortella::LocalTime Now() override { return {1996, 3, 14, 22, 17, 5, 0}; }
  [[noreturn]] void Exit(int code) override { throw BenchExit{code}; }

 private:
  // One open file: reads go by position, while writes collect in written.
  struct Handle {
    std::string path;
    vortella::FileAccess access;
    std::size_t position;
    std::string written;
    bool open;
  };

  // Handles are reused from the end, so that a long benchmark does not grow
  // the table.
  void Release(vortella::HostFile file) {
    // A closed handle below an open one must stay, because file numbers are indexes. With 0, 1 and
    // 2 open, closing 1 removes nothing; closing 2 then removes both.
    handles_[static_cast<std::size_t>(file)].open = false;
    while (!handles_.empty() && !handles_.back().open) handles_.pop_back();
  }

  std::map<std::string, std::string> files_;
  std::vector<Handle> handles_;
  std::size_t output_bytes_ = 0;
};

}  // namespace vortella_bench
