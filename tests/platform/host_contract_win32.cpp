// host_contract.exe: the host contract's table (host_contract.h) against the
// Windows host, each case in a fresh directory under the account's
// temporary folder; .ci/windows.sh runs it under wine, as the unprivileged
// user where the suite runs as root (whom wine lets write a read-only file).
//
// One line a case: "ok", "FAILED" with what the host gave otherwise, or
// "not run" with why this system cannot have what the case plants. Exits 1
// when a case failed.
#include <cstdio>
#include <string>

#include "platform/host_contract.h"
#include "platform/host_win32.h"

namespace vortella::contract {
namespace {

// Runs the table against the Windows host as a plain console program and turns the results into an
// exit code. For each case RunTable makes a fixture with a directory of its own, hands it to
// RunCase and prints the verdict; the fixture's destructor then clears the directory. Planting,
// listing and clearing call Win32 directly, so the host's own work is not used to check it.
// EachEntry is the one walk behind both listing and clearing, and the order in which it visits
// matters to the clearing.
std::string ErrorText(const std::string& name) { return name + ": Windows error " + std::to_string(GetLastError()); }

std::string ReadAll(const std::wstring& path) {
  // Shares reading, writing and deletion, so a file that another handle still has open can be
  // listed if that handle shares reading. A file that cannot be opened gets a marker, which keeps
  // it apart from an empty one.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string bytes;
  // At the end of a file ReadFile succeeds with a count of 0, so the loop tests both: 1300 bytes
  // come as 512, 512 and 276, then 0.
  char buffer[512];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// Each entry of the directory, and of those in it, with the action; a
// directory after what it holds.
template <typename Visit>
void EachEntry(const std::wstring& directory, const std::string& prefix, Visit visit) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring leaf = found.cFileName;
    // Following these two would walk the same directory again without end.
    if (leaf == L"." || leaf == L"..") continue;
    const std::wstring path = directory + L"\\" + leaf;
    const std::string name = prefix + win32::Utf8From(leaf);
    // A link to a directory carries the directory attribute as well; it is not entered, or
    // clearing would delete files outside the case's directory.
    const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool subdirectory = !link && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Contents come first because RemoveDirectoryW removes nothing but an empty directory.
    if (subdirectory) EachEntry(path, name + "\\", visit);
    visit(path, name, found.dwFileAttributes);
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
}

class WindowsFixture final : public Fixture {
 public:
  explicit WindowsFixture(int number) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW's length leaves out the terminating null and its path ends in a backslash, so
    // the name follows directly. The process id keeps simultaneous runs apart, the number the
    // cases of one run.
    directory_ = std::wstring(temp, length) + L"vortella-contract-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(number);
    CreateDirectoryW(directory_.c_str(), nullptr);
    dos_directory_ = win32::Utf8From(directory_);
  }
  ~WindowsFixture() override {
    EachEntry(directory_, "", [](const std::wstring& path, const std::string&, DWORD attributes) {
      // DeleteFileW refuses a file marked read-only, so the mark goes first.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    });
    RemoveDirectoryW(directory_.c_str());
  }

  HostKind Kind() const override { return HostKind::kWindows; }
  Host& TheHost() override { return host_; }
  std::string DosPath(const std::string& name) override { return dos_directory_ + "\\" + name; }
  std::string FullPath(const std::string& name) override { return "\\\\?\\" + DosPath(name); }
  std::string Make(const Plant& plant) override {
    const std::wstring path = directory_ + L"\\" + win32::WideFrom(plant.name, CP_UTF8);
    switch (plant.kind) {
      case Planted::kFile:
      case Planted::kReadOnlyFile: {
        // CREATE_NEW fails on a name that exists, so planting a file twice is reported instead of
        // overwriting the first.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE) return ErrorText(plant.name);
        // An empty file is complete once created, so it needs no write.
        const bool wrote = plant.bytes.empty() ||
                           ::WriteFile(file, plant.bytes.data(), static_cast<DWORD>(plant.bytes.size()), &written,
                                       nullptr) != 0;
        CloseHandle(file);
        if (!wrote) return ErrorText(plant.name);
        if (plant.kind == Planted::kReadOnlyFile && SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) == 0) {
          return ErrorText(plant.name);
        }
        return {};
      }
      case Planted::kDirectory:
        return CreateDirectoryW(path.c_str(), nullptr) != 0 ? std::string() : ErrorText(plant.name);
      case Planted::kReadOnlyDirectory:
        return "a read-only mark keeps no file out of a directory on Windows; an access list would, and wine keeps "
               "none that it enforces";
      case Planted::kLink: {
        constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
        const std::wstring target = win32::WideFrom(plant.bytes, CP_UTF8);
        CreateSymbolicLinkW(path.c_str(), target.c_str(), kUnprivileged);
        // The outcome is judged by what now stands at the path, not by the call's result.
        // GetFileAttributesW does not follow a symbolic link, so one whose target is missing still
        // shows as a link.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
          return "no symbolic link can be made here (wine makes none)";
        }
        return {};
      }
      case Planted::kHardLink: {
        const std::wstring target = directory_ + L"\\" + win32::WideFrom(plant.bytes, CP_UTF8);
        return CreateHardLinkW(path.c_str(), target.c_str(), nullptr) != 0 ? std::string() : ErrorText(plant.name);
      }
    }
    return "unknown plant";
  }
  Listing List() override {
    Listing listing;
    EachEntry(directory_, "", [&](const std::wstring& path, const std::string& name, DWORD attributes) {
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        listing[name] = "-> (a link)";
      } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        listing[name] = kDirectoryEntry;
      } else {
        listing[name] = ReadAll(path);
      }
    });
    return listing;
  }

 private:
  win32::WindowsHost host_;
  std::wstring directory_;
  std::string dos_directory_;
};

int RunTable() {
  int number = 0, failed = 0, not_run = 0;
  for (const Case& c : Cases()) {
    // Lives for one turn of the loop, so the directory is cleared before the next case, also after
    // the continue below. Counting from 1 makes number the total at the end.
    WindowsFixture fixture(++number);
    const Verdict verdict = RunCase(fixture, c);
    if (!verdict.not_run.empty()) {
      ++not_run;
      std::printf("not run  %s: %s\n", c.name, verdict.not_run.c_str());
      continue;
    }
    // A case counts once, however many mismatches it has.
    failed += verdict.mismatches.empty() ? 0 : 1;
    std::printf("%s %s\n", verdict.mismatches.empty() ? "ok      " : "FAILED  ", c.name);
    for (const std::string& mismatch : verdict.mismatches) std::printf("           %s\n", mismatch.c_str());
  }
  std::printf("%d cases: %d failed, %d not run here\n", number, failed, not_run);
  // Cases not run leave the exit code at 0.
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vortella::contract

int main() { return vortella::contract::RunTable(); }
