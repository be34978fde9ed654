// The system-call shim of the Windows build: linked into vortella_shimmed.exe
// (the program's own objects, linked with -Wl,--wrap=__imp_<call> for each
// call below), it stands between the program and the system's DLLs. It
// records what the program asks of the system, makes chosen calls fail, and
// plays the parts of Windows that wine does not have. Only the program's own
// calls pass through it, not those the DLLs make inside.
//
//   VORTELLA_SHIM_TRACE=<file>   appends one line per call to the file:
//       "<call> <name> [<name>] [+<word>...]", where a name is a path, or for
//       a call on a handle the path it was opened with ("?" for others);
//       words tell what the call asks for. Calls and their words:
//         open       CreateFileW: +read +write +delete +read-control +write-dac
//                    (access), +existing +new +always +truncate (disposition),
//                    +link (FILE_FLAG_OPEN_REPARSE_POINT), +sd (an access list
//                    given) and +grant-<SID> for each account it lets in
//         read write flush close                     on a handle (a flush
//                    +renamed once the handle's file was renamed through it)
//         setinfo    SetFileInformationByHandle: +rename-ex +replace +posix,
//                    +rename, +delete-on-close, +keep; the new name second
//         move       MoveFileExW: +replace +write-through
//         delete attributes find                     on a path
//         getsecurity setsecurity namedsecurity      access lists
//         accesscheck AccessCheck of the access list last read by path
//                    (GetFileSecurityW): +read +write +delete +delete-child
//                    (the access asked for); failing, it grants nothing
//         inputmode outputmode                       SetConsoleMode, "-" and
//                    +mode-<hex> for the mode set
//         keywait    ReadConsoleInputW
//         errormode  SetErrorMode, "-" and +mode-<hex>
//         lockrange  LockFileEx                     on a handle
//       and every call that fails ends in "= <error>".
//   VORTELLA_SHIM_FAIL=<rule>[;<rule>...]   a rule
//       "<call>[+<word>...]:<pattern>:<error>[:<count>]" makes such calls
//       that carry every word and whose name ends with the pattern (ending in
//       "*": holds what stands before it; "*" alone: any) fail with the
//       system error number given, the first count of them or all, or
//       those of the first <n>ms milliseconds from the first such call (a
//       file another program holds that long); the error "kill" ends the
//       process there instead, as a kill would, and "ctrl-c" as Ctrl+C
//       would: the console control handler the program set runs first.
//   VORTELLA_SHIM_REPARSE=<pattern>:<tag>[;...]   a file whose name ends with
//       the pattern, opened as a link (FILE_FLAG_OPEN_REPARSE_POINT), is a
//       reparse point with that tag (hexadecimal): a symbolic link
//       (a000000c), a cloud file (9000001a), a deduplicated one (80000013);
//       wine follows the host's links and has no others.
//   VORTELLA_SHIM_WINDOWS=<part>[,<part>...]   what Windows has and wine does
//       not:
//         max-path        a path of MAX_PATH characters or more without the
//                         "\\?\" prefix is not found (ERROR_PATH_NOT_FOUND),
//                         as for a program that is not long-path aware
//         rename-ex       SetFileInformationByHandle knows FileRenameInfoEx
//                         (done as FileRenameInfo, without POSIX semantics)
//         console         standard input and output are a console (its mode
//                         0x1f7 on input, 0x3 on output; a key is waiting)
//         bare-input-mode the console's input mode is 0x77 instead: QuickEdit
//                         on, told without ENABLE_EXTENDED_FLAGS
//         visible-window  the console has a window someone sees
//         hidden-window   the console has a window nobody sees: the start-up
//                         information says it was started hidden
//       and traces:
//         ctrlhandler     SetConsoleCtrlHandler, +add or +remove
//         protected-list  the access list read from a file is one the sysop
//                         cut off from its directory's
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Every call the shim stands in for; the Windows programs' CMake file names
// the same calls for the linker.
#define VORTELLA_SHIM_CALLS(X) \
  X(CreateFileW) \
  X(ReadFile) \
  X(WriteFile) \
  X(FlushFileBuffers) \
  X(CloseHandle) \
  X(SetFileInformationByHandle) \
  X(MoveFileExW) \
  X(DeleteFileW) \
  X(GetFileAttributesW) \
  X(FindFirstFileW) \
  X(GetSecurityInfo) \
  X(SetSecurityInfo) \
  X(GetNamedSecurityInfoW) \
  X(GetFileSecurityW) \
  X(AccessCheck) \
  X(GetConsoleMode) \
  X(SetConsoleMode) \
  X(GetConsoleWindow) \
  X(GetStartupInfoW) \
  X(SetConsoleCtrlHandler) \
  X(FlushConsoleInputBuffer) \
  X(ReadConsoleInputW) \
  X(SetErrorMode) \
  X(LockFileEx) \
  X(GetFileInformationByHandle) \
  X(GetFileInformationByHandleEx)

// The symbols of a call's import slot, as the linker's --wrap makes them:
// __real___imp_CreateFileW (the slot) and __wrap___imp_CreateFileW (ours);
// on 32-bit Windows the slot has the call's decorated name,
// __imp__CreateFileW@28 (VORTELLA_SHIM_IMPORT_CreateFileW is "@28"), which
// --wrap takes without its leading underscore: ___real__imp__CreateFileW@28.
#if defined(__i386__)
#define VORTELLA_SHIM_SYMBOL(kind, name) __asm__("_" #kind "__imp__" #name VORTELLA_SHIM_IMPORT_##name)
#else
#define VORTELLA_SHIM_SYMBOL(kind, name)
#endif

extern "C" {
#define VORTELLA_SHIM_REAL(name) extern decltype(&::name) __real___imp_##name VORTELLA_SHIM_SYMBOL(__real, name);
VORTELLA_SHIM_CALLS(VORTELLA_SHIM_REAL)
#undef VORTELLA_SHIM_REAL
}

namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string Utf8(const wchar_t* wide) {
  if (wide == nullptr) return "?";
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.resize(text.size() - 1);
  return text;
}

bool HasPart(std::string_view part) {
  static const std::string parts = Setting("VORTELLA_SHIM_WINDOWS");
  for (std::size_t start = 0; start <= parts.size();) {
    std::size_t end = std::min(parts.find(',', start), parts.size());
    if (std::string_view(parts).substr(start, end - start) == part) return true;
    start = end + 1;
  }
  return false;
}

// The handles opened with FILE_FLAG_OPEN_REPARSE_POINT.
std::vector<HANDLE>& OpenedAsLinks() {
  static std::vector<HANDLE> opened;
  return opened;
}

// The handles renamed through SetFileInformationByHandle.
std::vector<HANDLE>& Renamed() {
  static std::vector<HANDLE> renamed;
  return renamed;
}

std::map<HANDLE, std::string>& Names() {
  static std::map<HANDLE, std::string> names;
  return names;
}

std::string NameOf(HANDLE handle) {
  auto found = Names().find(handle);
  return found == Names().end() ? "?" : found->second;
}

// One call: its name, the names it works on and its words.
struct Call {
  std::string call;
  std::string name;
  std::string other;
  std::vector<std::string> words;
  Call& Word(bool present, const char* word) {
    if (present) words.emplace_back(word);
    return *this;
  }
  bool Has(const std::string& word) const {
    for (const std::string& own : words) {
      if (own == word) return true;
    }
    return false;
  }
};

void Trace(const Call& call, DWORD error) {
  static const std::string path = Setting("VORTELLA_SHIM_TRACE");
  static HANDLE file = INVALID_HANDLE_VALUE;
  if (path.empty()) return;
  if (file == INVALID_HANDLE_VALUE) {
    std::wstring wide(path.begin(), path.end());
    file = __real___imp_CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
  }
  std::string line = call.call + " " + call.name;
  if (!call.other.empty()) line += " " + call.other;
  for (const std::string& word : call.words) line += " +" + word;
  if (error != 0) line += " = " + std::to_string(error);
  line += "\n";
  DWORD wrote = 0;
  __real___imp_WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
}

bool NameMatches(const std::string& name, const std::string& pattern) {
  if (pattern == "*") return true;
  if (!pattern.empty() && pattern.back() == '*') {
    return name.find(pattern.substr(0, pattern.size() - 1)) != std::string::npos;
  }
  return name.size() >= pattern.size() && name.compare(name.size() - pattern.size(), pattern.size(), pattern) == 0;
}

// The error of a rule that ends the process.
constexpr DWORD kKill = 0xFFFFFFFF;
constexpr DWORD kCtrlC = 0xFFFFFFFE;
// The console control handler the program set, for "ctrl-c".
PHANDLER_ROUTINE ctrl_handler = nullptr;

struct Rule {
  std::string call;
  std::vector<std::string> words;
  std::string pattern;
  DWORD error = 0;
  long left = -1;  // calls still to fail; -1 for all
  ULONGLONG milliseconds = 0;  // >0: calls fail for so long from the first
  ULONGLONG first = 0;         // when the first such call came
};

std::vector<Rule>& Rules() {
  static std::vector<Rule> rules = [] {
    std::vector<Rule> parsed;
    std::string text = Setting("VORTELLA_SHIM_FAIL");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      std::string rule_text = text.substr(start, end - start);
      start = end + 1;
      std::vector<std::string> fields;
      for (std::size_t from = 0;;) {
        std::size_t colon = rule_text.find(':', from);
        fields.push_back(rule_text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
      }
      if (fields.size() < 3) continue;
      Rule rule;
      std::string head = fields[0];
      for (std::size_t plus; (plus = head.rfind('+')) != std::string::npos; head.resize(plus)) {
        rule.words.push_back(head.substr(plus + 1));
      }
      rule.call = head;
      rule.pattern = fields[1];
      rule.error = fields[2] == "kill"     ? kKill
                   : fields[2] == "ctrl-c" ? kCtrlC
                                           : static_cast<DWORD>(std::strtoul(fields[2].c_str(), nullptr, 10));
      if (fields.size() > 3 && fields[3].ends_with("ms")) {
        rule.milliseconds = std::strtoull(fields[3].c_str(), nullptr, 10);
      } else if (fields.size() > 3) {
        rule.left = std::strtol(fields[3].c_str(), nullptr, 10);
      }
      parsed.push_back(rule);
    }
    return parsed;
  }();
  return rules;
}

// The error the call is to fail with, 0 when it is to be made.
DWORD PlannedFailure(const Call& call) {
  for (Rule& rule : Rules()) {
    if (rule.call != call.call || rule.left == 0 || !NameMatches(call.name, rule.pattern)) continue;
    bool all_words = true;
    for (const std::string& word : rule.words) all_words = all_words && call.Has(word);
    if (!all_words) continue;
    if (rule.milliseconds > 0) {
      const ULONGLONG now = GetTickCount64();
      if (rule.first == 0) rule.first = now;
      if (now - rule.first >= rule.milliseconds) continue;
    }
    if (rule.left > 0) --rule.left;
    if (rule.error == kKill || rule.error == kCtrlC) {
      Trace(call, 0);
      if (rule.error == kCtrlC && ctrl_handler != nullptr) ctrl_handler(CTRL_C_EVENT);
      TerminateProcess(GetCurrentProcess(), rule.error == kKill ? 9 : 0xC000013A);
    }
    return rule.error;
  }
  return 0;
}

bool TooLong(const wchar_t* path) {
  return HasPart("max-path") && path != nullptr && std::wcsncmp(path, L"\\\\?\\", 4) != 0 &&
         std::wcslen(path) >= MAX_PATH;
}

// Fails the call when it is planned to, or when a name is too long for
// Windows: traced with the error, which is left for GetLastError.
bool Fails(const Call& call, bool too_long = false) {
  DWORD error = too_long ? ERROR_PATH_NOT_FOUND : PlannedFailure(call);
  if (error == 0) return false;
  Trace(call, error);
  SetLastError(error);
  return true;
}

// The call made: traced, with its error when it failed.
template <typename Result>
Result Made(const Call& call, Result result, bool succeeded) {
  DWORD error = succeeded ? 0 : GetLastError();
  Trace(call, error);
  SetLastError(error);
  return result;
}

bool IsStandard(HANDLE handle, DWORD which) { return handle == GetStdHandle(which); }

// The fake console's modes, as the program left them.
DWORD input_mode = 0x1f7;
DWORD output_mode = 0x3;

HANDLE WINAPI ShimCreateFileW(LPCWSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model) {
  Call call{"open", Utf8(path), "", {}};
  call.Word((access & (GENERIC_READ | FILE_READ_DATA)) != 0, "read")
      .Word((access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0, "write")
      .Word((access & DELETE) != 0, "delete")
      .Word((access & READ_CONTROL) != 0, "read-control")
      .Word((access & WRITE_DAC) != 0, "write-dac")
      .Word(disposition == OPEN_EXISTING, "existing")
      .Word(disposition == CREATE_NEW, "new")
      .Word(disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS, "always")
      .Word(disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING, "truncate")
      .Word((flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0, "link")
      .Word(security != nullptr && security->lpSecurityDescriptor != nullptr, "sd");
  if (security != nullptr && security->lpSecurityDescriptor != nullptr) {
    // The accounts the list given lets in, by their identifiers.
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(security->lpSecurityDescriptor, &present, &list, &defaulted);
    for (DWORD i = 0; present && list != nullptr && i < list->AceCount; ++i) {
      ACE_HEADER* entry = nullptr;
      if (GetAce(list, i, reinterpret_cast<void**>(&entry)) == 0 || entry->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      LPSTR text = nullptr;
      if (ConvertSidToStringSidA(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &text) != 0) {
        call.words.push_back(std::string("grant-") + text);
        LocalFree(text);
      }
    }
  }
  if (Fails(call, TooLong(path))) return INVALID_HANDLE_VALUE;
  HANDLE handle = __real___imp_CreateFileW(path, access, sharing, security, disposition, flags, model);
  if (handle != INVALID_HANDLE_VALUE) Names()[handle] = call.name;
  if (handle != INVALID_HANDLE_VALUE && (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0) OpenedAsLinks().push_back(handle);
  return Made(call, handle, handle != INVALID_HANDLE_VALUE);
}

BOOL WINAPI ShimReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
  Call call{"read", NameOf(file), "", {}};
  if (Fails(call)) return FALSE;
  BOOL done = __real___imp_ReadFile(file, buffer, size, got, overlapped);
  return Made(call, done, done != 0);
}

BOOL WINAPI ShimWriteFile(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD wrote, LPOVERLAPPED overlapped) {
  Call call{"write", NameOf(file), "", {}};
  if (Fails(call)) return FALSE;
  BOOL done = __real___imp_WriteFile(file, bytes, size, wrote, overlapped);
  return Made(call, done, done != 0);
}

// The reparse point the file of a handle opened as a link stands for
// (VORTELLA_SHIM_REPARSE), or 0.
DWORD PlantedTag(HANDLE handle) {
  if (std::find(OpenedAsLinks().begin(), OpenedAsLinks().end(), handle) == OpenedAsLinks().end()) return 0;
  static const std::string rules = Setting("VORTELLA_SHIM_REPARSE");
  std::size_t start = 0;
  while (start < rules.size()) {
    std::size_t end = rules.find(';', start);
    if (end == std::string::npos) end = rules.size();
    const std::string rule = rules.substr(start, end - start);
    const std::size_t colon = rule.rfind(':');
    if (colon != std::string::npos && NameMatches(NameOf(handle), rule.substr(0, colon))) {
      return static_cast<DWORD>(std::strtoul(rule.c_str() + colon + 1, nullptr, 16));
    }
    start = end + 1;
  }
  return 0;
}

BOOL WINAPI ShimGetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  BOOL done = __real___imp_GetFileInformationByHandle(file, information);
  if (done != 0 && PlantedTag(file) != 0) information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return done;
}

BOOL WINAPI ShimGetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                             DWORD size) {
  BOOL done = __real___imp_GetFileInformationByHandleEx(file, kind, information, size);
  if (done != 0 && kind == FileAttributeTagInfo) {
    if (DWORD tag = PlantedTag(file); tag != 0) {
      auto* attributes = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(information);
      attributes->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      attributes->ReparseTag = tag;
    }
  }
  return done;
}

BOOL WINAPI ShimFlushFileBuffers(HANDLE file) {
  Call call{"flush", NameOf(file), "", {}};
  call.Word(std::find(Renamed().begin(), Renamed().end(), file) != Renamed().end(), "renamed");
  if (Fails(call)) return FALSE;
  BOOL done = __real___imp_FlushFileBuffers(file);
  return Made(call, done, done != 0);
}

BOOL WINAPI ShimCloseHandle(HANDLE handle) {
  Call call{"close", NameOf(handle), "", {}};
  // A kill here ends the process with the handle still open.
  if (Fails(call)) return FALSE;
  Names().erase(handle);
  std::erase(OpenedAsLinks(), handle);
  std::erase(Renamed(), handle);
  BOOL done = __real___imp_CloseHandle(handle);
  return Made(call, done, done != 0);
}

// The rename classes' structure: FILE_RENAME_INFO with its flags.
struct RenameInfo {
  DWORD flags;
  HANDLE root;
  DWORD length;
  WCHAR name[1];
};

constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

BOOL WINAPI ShimSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                           DWORD size) {
  Call call{"setinfo", NameOf(file), "", {}};
  const bool rename = kind == FileRenameInfo || kind == kFileRenameInfoEx;
  std::wstring new_name;
  if (rename) {
    const auto* info = static_cast<const RenameInfo*>(information);
    new_name.assign(info->name, info->length / sizeof(WCHAR));
    call.other = Utf8(new_name.c_str());
    if (kind == kFileRenameInfoEx) {
      call.Word(true, "rename-ex").Word((info->flags & 1) != 0, "replace").Word((info->flags & 2) != 0, "posix");
    } else {
      call.Word(true, "rename").Word((info->flags & 0xff) != 0, "replace");
    }
  } else if (kind == FileDispositionInfo) {
    call.Word(static_cast<const FILE_DISPOSITION_INFO*>(information)->DeleteFile != 0, "delete-on-close")
        .Word(static_cast<const FILE_DISPOSITION_INFO*>(information)->DeleteFile == 0, "keep");
  }
  if (Fails(call, rename && TooLong(new_name.c_str()))) return FALSE;
  BOOL done = FALSE;
  if (kind == kFileRenameInfoEx && HasPart("rename-ex")) {
    std::vector<unsigned char> plain(size);
    std::memcpy(plain.data(), information, size);
    auto* info = reinterpret_cast<RenameInfo*>(plain.data());
    info->flags = (info->flags & 1) != 0 ? TRUE : FALSE;
    done = __real___imp_SetFileInformationByHandle(file, FileRenameInfo, plain.data(), size);
  } else {
    done = __real___imp_SetFileInformationByHandle(file, kind, information, size);
  }
  if (done != 0 && rename) Renamed().push_back(file);
  return Made(call, done, done != 0);
}

BOOL WINAPI ShimMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  Call call{"move", Utf8(from), Utf8(to), {}};
  call.Word((flags & MOVEFILE_REPLACE_EXISTING) != 0, "replace")
      .Word((flags & MOVEFILE_WRITE_THROUGH) != 0, "write-through");
  if (Fails(call, TooLong(from) || TooLong(to))) return FALSE;
  BOOL done = __real___imp_MoveFileExW(from, to, flags);
  return Made(call, done, done != 0);
}

BOOL WINAPI ShimDeleteFileW(LPCWSTR path) {
  Call call{"delete", Utf8(path), "", {}};
  if (Fails(call, TooLong(path))) return FALSE;
  BOOL done = __real___imp_DeleteFileW(path);
  return Made(call, done, done != 0);
}

DWORD WINAPI ShimGetFileAttributesW(LPCWSTR path) {
  Call call{"attributes", Utf8(path), "", {}};
  if (Fails(call, TooLong(path))) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = __real___imp_GetFileAttributesW(path);
  DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  // A name that is not there is no failure worth a line.
  if (error != ERROR_FILE_NOT_FOUND) Trace(call, error);
  SetLastError(error);
  return attributes;
}

HANDLE WINAPI ShimFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  Call call{"find", Utf8(pattern), "", {}};
  if (Fails(call, TooLong(pattern))) return INVALID_HANDLE_VALUE;
  HANDLE search = __real___imp_FindFirstFileW(pattern, found);
  return Made(call, search, search != INVALID_HANDLE_VALUE || GetLastError() == ERROR_FILE_NOT_FOUND);
}

DWORD WINAPI ShimGetSecurityInfo(HANDLE file, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID* owner,
                                 PSID* group, PACL* list, PACL* audit, PSECURITY_DESCRIPTOR* descriptor) {
  Call call{"getsecurity", NameOf(file), "", {}};
  if (DWORD error = PlannedFailure(call); error != 0) {
    Trace(call, error);
    return error;
  }
  DWORD error = __real___imp_GetSecurityInfo(file, type, what, owner, group, list, audit, descriptor);
  if (error == ERROR_SUCCESS && HasPart("protected-list") && descriptor != nullptr && *descriptor != nullptr) {
    SetSecurityDescriptorControl(*descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  Trace(call, error);
  return error;
}

DWORD WINAPI ShimSetSecurityInfo(HANDLE file, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner, PSID group,
                                 PACL list, PACL audit) {
  Call call{"setsecurity", NameOf(file), "", {}};
  call.Word((what & PROTECTED_DACL_SECURITY_INFORMATION) != 0, "protected");
  if (DWORD error = PlannedFailure(call); error != 0) {
    Trace(call, error);
    return error;
  }
  DWORD error = __real___imp_SetSecurityInfo(file, type, what, owner, group, list, audit);
  Trace(call, error);
  return error;
}

DWORD WINAPI ShimGetNamedSecurityInfoW(LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID* owner,
                                       PSID* group, PACL* list, PACL* audit, PSECURITY_DESCRIPTOR* descriptor) {
  Call call{"namedsecurity", Utf8(path), "", {}};
  DWORD error = TooLong(path) ? ERROR_PATH_NOT_FOUND : PlannedFailure(call);
  if (error == 0) error = __real___imp_GetNamedSecurityInfoW(path, type, what, owner, group, list, audit, descriptor);
  Trace(call, error);
  return error;
}

// The path whose access list was read last by its path, which AccessCheck
// then judges.
std::string checked_path = "?";

BOOL WINAPI ShimGetFileSecurityW(LPCWSTR path, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor, DWORD size,
                                 LPDWORD needed) {
  checked_path = Utf8(path);
  return __real___imp_GetFileSecurityW(path, what, descriptor, size, needed);
}

BOOL WINAPI ShimAccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD access, PGENERIC_MAPPING mapping,
                            PPRIVILEGE_SET privileges, LPDWORD privileges_size, LPDWORD granted, LPBOOL allowed) {
  Call call{"accesscheck", checked_path, "", {}};
  call.Word((access & FILE_READ_DATA) != 0, "read").Word((access & FILE_WRITE_DATA) != 0, "write");
  call.Word((access & DELETE) != 0, "delete").Word((access & FILE_DELETE_CHILD) != 0, "delete-child");
  if (Fails(call)) return FALSE;
  BOOL done = __real___imp_AccessCheck(descriptor, token, access, mapping, privileges, privileges_size, granted, allowed);
  return Made(call, done, done != 0);
}

bool FakeConsole(HANDLE handle) {
  return HasPart("console") && (IsStandard(handle, STD_INPUT_HANDLE) || IsStandard(handle, STD_OUTPUT_HANDLE));
}

BOOL WINAPI ShimGetConsoleMode(HANDLE console, LPDWORD mode) {
  if (!FakeConsole(console)) return __real___imp_GetConsoleMode(console, mode);
  static bool found_once = false;
  if (!found_once && HasPart("bare-input-mode")) input_mode = 0x77;
  found_once = true;
  *mode = IsStandard(console, STD_INPUT_HANDLE) ? input_mode : output_mode;
  return TRUE;
}

BOOL WINAPI ShimSetConsoleMode(HANDLE console, DWORD mode) {
  char word[24];
  std::snprintf(word, sizeof word, "mode-%lx", static_cast<unsigned long>(mode));
  Call call{IsStandard(console, STD_INPUT_HANDLE) ? "inputmode" : "outputmode", "-", "", {word}};
  if (Fails(call)) return FALSE;
  if (!FakeConsole(console)) {
    BOOL done = __real___imp_SetConsoleMode(console, mode);
    return Made(call, done, done != 0);
  }
  (IsStandard(console, STD_INPUT_HANDLE) ? input_mode : output_mode) = mode;
  return Made(call, TRUE, true);
}

HWND fake_window = reinterpret_cast<HWND>(0x10010);

HWND WINAPI ShimGetConsoleWindow() {
  if (HasPart("visible-window") || HasPart("hidden-window")) return fake_window;
  return __real___imp_GetConsoleWindow();
}

VOID WINAPI ShimGetStartupInfoW(LPSTARTUPINFOW start) {
  __real___imp_GetStartupInfoW(start);
  if (HasPart("hidden-window")) {
    start->dwFlags |= STARTF_USESHOWWINDOW;
    start->wShowWindow = SW_HIDE;
  } else if (HasPart("visible-window")) {
    start->dwFlags &= ~DWORD{STARTF_USESHOWWINDOW};
  }
}

BOOL WINAPI ShimSetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  Call call{"ctrlhandler", "-", "", {add ? "add" : "remove"}};
  if (Fails(call)) return FALSE;
  if (add) ctrl_handler = handler;
  BOOL done = __real___imp_SetConsoleCtrlHandler(handler, add);
  return Made(call, done, done != 0);
}

BOOL WINAPI ShimFlushConsoleInputBuffer(HANDLE console) {
  if (FakeConsole(console)) return TRUE;
  return __real___imp_FlushConsoleInputBuffer(console);
}

BOOL WINAPI ShimReadConsoleInputW(HANDLE console, PINPUT_RECORD events, DWORD size, LPDWORD got) {
  Call call{"keywait", "-", "", {}};
  if (!FakeConsole(console) || size == 0) {
    BOOL done = __real___imp_ReadConsoleInputW(console, events, size, got);
    return Made(call, done, done != 0);
  }
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wVirtualKeyCode = 'A';
  key.Event.KeyEvent.uChar.UnicodeChar = L'a';
  events[0] = key;
  *got = 1;
  return Made(call, TRUE, true);
}

UINT WINAPI ShimSetErrorMode(UINT mode) {
  char word[24];
  std::snprintf(word, sizeof word, "mode-%x", mode);
  Trace({"errormode", "-", "", {word}}, 0);
  return __real___imp_SetErrorMode(mode);
}

BOOL WINAPI ShimLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED where) {
  Call call{"lockrange", NameOf(file), "", {}};
  if (Fails(call)) return FALSE;
  BOOL done = __real___imp_LockFileEx(file, flags, reserved, low, high, where);
  return Made(call, done, done != 0);
}

}  // namespace

extern "C" {
#define VORTELLA_SHIM_WRAP(name) \
  decltype(&::name) __wrap___imp_##name VORTELLA_SHIM_SYMBOL(__wrap, name) = Shim##name;
VORTELLA_SHIM_CALLS(VORTELLA_SHIM_WRAP)
#undef VORTELLA_SHIM_WRAP
}
