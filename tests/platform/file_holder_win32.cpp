// file_holder.exe: a Windows program that holds a file open as another
// program would, for the end-to-end tests of the Windows build under wine.
//
//   file_holder.exe PATH SHARING MILLISECONDS [HOW]
//
// Opens the existing file PATH with the sharing given as letters ("r" read,
// "w" write, "d" delete; "-" none), writes "held" and a line end on standard
// output, keeps the file open for MILLISECONDS, writes "released" and a line
// end, and closes it. HOW is "read" (the default: reading only) or "write"
// (reading and writing). When the file cannot be opened it writes "failed"
// and the system's error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::printf("usage: file_holder PATH SHARING MILLISECONDS [read|write]\n");
    return 2;
  }
  DWORD sharing = 0;
  if (std::strchr(argv[2], 'r') != nullptr) sharing |= FILE_SHARE_READ;
  if (std::strchr(argv[2], 'w') != nullptr) sharing |= FILE_SHARE_WRITE;
  if (std::strchr(argv[2], 'd') != nullptr) sharing |= FILE_SHARE_DELETE;
  const bool writing = argc == 5 && std::strcmp(argv[4], "write") == 0;
  const DWORD access = GENERIC_READ | (writing ? GENERIC_WRITE : 0);
  HANDLE file = CreateFileA(argv[1], access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("failed %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
  // Said before the file goes: whoever waits for it hears of it first.
  std::printf("released\n");
  std::fflush(stdout);
  CloseHandle(file);
  return 0;
}
