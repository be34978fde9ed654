// DOS paths on Windows: the system's own. The drives are the system's
// drives, the current drive and directory are the process's, and a path is
// completed the way the system completes it (the current directory of a
// drive that is not current comes from the process's environment, "." and
// ".." never climb above a root, "/" is a separator as well as "\"). The
// bytes of a path from a DOS file are read in the OEM code page, as DOS read
// them; those of a path on the command line are UTF-8, as main made them.
// The full path keeps the letters as written: the file system matches their
// case as it does (most without regard to it, a folder made case-sensitive
// or a share that compares exactly as they are), which no upper-casing of
// ours could foresee. It is written with the "\\?\" prefix, which
// takes it to the file system as it is, past the MAX_PATH that would cut a
// long output directory's stand-ins short; a name longer than the file
// systems hold (255 characters) is a bad file name (64). The text is kept
// in UTF-8 so that it turns back into the same wide path.
#include <algorithm>

#include "platform/host_win32.h"
#include "platform/numbered_error.h"

namespace vortella::win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path completed by the system with the process's current drive and
// directories.
std::wstring FullPathOf(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) RaiseError(kBadFileName);
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// "\\.\" (a device, as a DOS device name completes to) or "\\?\" (a path
// already taken as it is).
bool HasPrefix(const std::wstring& full, wchar_t mark) {
  return full.size() >= 4 && IsSeparator(full[0]) && IsSeparator(full[1]) && full[2] == mark && IsSeparator(full[3]);
}

// The full path with the "\\?\" prefix: "C:\X" as "\\?\C:\X", the share
// "\\SERVER\SHARE\X" as "\\?\UNC\SERVER\SHARE\X". A device path is left
// as it is.
std::wstring TakenAsItIs(const std::wstring& full) {
  if (HasPrefix(full, L'.') || HasPrefix(full, L'?')) return full;
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && IsSeparator(full[2])) return L"\\\\?\\" + full;
  return full;
}

// A directory on the way that does not exist is a missing path (76), as is
// a file standing where a directory should be. Refusals are left for the
// open that follows to report.
void RequireDirectoryPart(const std::wstring& full) {
  if (HasPrefix(full, L'.')) return;
  std::size_t start = NameStart(full);
  if (start == 0) return;
  // The directory part of a root is the root itself.
  std::wstring directory = full.substr(0, start);
  DWORD attributes = GetFileAttributesW(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) RaiseError(kPathNotFound, static_cast<int>(error));
    int number = NumberFor(kPath, error);
    if (number == kPathNotFound || number == kBadFileName) RaiseError(number, static_cast<int>(error));
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) RaiseError(kPathNotFound, ERROR_DIRECTORY);
}

// The full path, with the "\\?\" prefix.
std::wstring Resolved(const std::wstring& path) {
  std::wstring full = FullPathOf(path);
  // A directory is named with or without its closing separator; a root
  // keeps it.
  while (full.size() > 1 && IsSeparator(full.back()) && NameStart(full) > 3) full.pop_back();
  if (IsTooLong(full)) RaiseError(kBadFileName);
  return TakenAsItIs(full);
}

std::string ResolveText(std::string_view path, UINT code_page) {
  if (path.find('\0') != std::string_view::npos) RaiseError(kBadFileName);
  std::wstring full = Resolved(WideFrom(path, code_page));
  try {
    RequireDirectoryPart(full);
  } catch (NumberedError& error) {
    error.host_path = Utf8From(full);
    throw;
  }
  return Utf8From(full);
}

}  // namespace

std::size_t NameStart(const std::wstring& full) {
  std::size_t separator = full.find_last_of(L"\\/");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

bool InRoot(const std::wstring& path) {
  std::wstring_view directory = std::wstring_view(path).substr(0, NameStart(path));
  constexpr std::wstring_view kShare = L"\\\\?\\UNC\\";
  if (directory.starts_with(kShare)) {
    return std::count(directory.begin() + kShare.size(), directory.end(), L'\\') == 2;
  }
  return directory.size() == 7 && directory[5] == L':';
}

std::wstring InCurrentDirectory(const std::wstring& name) { return Resolved(name); }

bool IsTooLong(const std::wstring& full) {
  constexpr std::size_t kLongestName = 255;
  constexpr std::size_t kLongestPath = 32'000;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= full.size(); ++i) {
    if (i < full.size() && !IsSeparator(full[i])) continue;
    if (i - start > kLongestName) return true;
    start = i + 1;
  }
  return full.size() > kLongestPath;
}

std::wstring WideFrom(std::string_view text, UINT code_page) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) RaiseError(kBadFileName);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8From(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) RaiseError(kBadFileName);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string WindowsHost::ResolvePath(std::string_view dos_path) { return ResolveText(dos_path, CP_OEMCP); }

std::string WindowsHost::ResolveCommandLinePath(std::string_view path) { return ResolveText(path, CP_UTF8); }

std::string WindowsHost::CurrentDosDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, directory.data());
  directory.resize(length < size ? length : 0);
  return ShownPath(Utf8From(directory));
}

std::string WindowsHost::ShownPath(const std::string& full_path) {
  constexpr std::string_view kLocal = "\\\\?\\";
  constexpr std::string_view kShare = "\\\\?\\UNC\\";
  std::string_view path = full_path;
  if (path.starts_with(kShare)) return "\\\\" + std::string(path.substr(kShare.size()));
  if (path.starts_with(kLocal)) return std::string(path.substr(kLocal.size()));
  return full_path;
}

}  // namespace vortella::win32
