#include <string>
#include <vector>

#include "platform/host.h"
#include "run/run.h"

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
