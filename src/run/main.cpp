#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/host.h"
#include "run/run.h"

// What ends the process where a C++ exception escapes every handler (none
// should: the run's error trap takes its numbered errors). The C++ runtime's
// own handler names the exception's type, and for that links a demangler of
// C++ names into the executable: some 50 KB and 200 relocations that every
// start paid for and no run used. This one says what the exception says.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  static bool ending = false;  // a second one while this one writes
  if (!ending) {
    ending = true;
    std::fputs("vortella: ended by an unexpected exception", stderr);
    if (const std::exception_ptr thrown = std::current_exception()) {
      try {
        std::rethrow_exception(thrown);
      } catch (const std::exception& exception) {
        std::fputs(": ", stderr);
        std::fputs(exception.what(), stderr);
      } catch (...) {
      }
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}
}  // namespace __gnu_cxx

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// On Windows the arguments come from the system in UTF-16 (wmain, linked
// with -municode, split by the C library's rules as main's would be) and go
// to the run in UTF-8: no code page stands between a sysop's command line
// and the program, and a path in it names the file it names.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument.data(), length, nullptr, nullptr);
    argument.pop_back();
    arguments.push_back(std::move(argument));
  }
  vortella::ExecuteRun(vortella::SystemHost(), arguments);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  vortella::ExecuteRun(vortella::SystemHost(), arguments);
}
#endif
