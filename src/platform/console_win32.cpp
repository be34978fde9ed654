// Standard streams, the console, the keyboard and the clock on Windows, and
// the host's start.
//
// Standard output is written as bytes with no code-page conversion. When it
// is a console, the screen is driven through the console's virtual-terminal
// mode (the same sequences as a terminal's), or through the console calls
// where that mode is missing. The console's mode is put back however the
// program ends: at its exit, on Ctrl+C or Ctrl+Break, and when the console
// is closed. A program started without a standard input or output uses the
// NUL device in its place.
#include <algorithm>
#include <cstdio>

#include "platform/cursor.h"
#include "platform/host_win32.h"
#include "platform/numbered_error.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif

namespace vortella::win32 {
namespace {

// The console output and the mode the program found it in, for the handler
// of Ctrl+C and the console's closing, which runs on a thread of its own.
HANDLE saved_console = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

void RestoreConsoleMode() {
  if (saved_console != INVALID_HANDLE_VALUE) SetConsoleMode(saved_console, saved_mode);
}

BOOL WINAPI RestoreConsoleOnSignal(DWORD /*signal*/) {
  RestoreConsoleMode();
  return FALSE;  // the system's own handling goes on: the process ends
}

HANDLE StandardHandle(DWORD which, DWORD access) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
  return Create(L"NUL", access, kDefaultSharing, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

bool IsModifierKey(const INPUT_RECORD& event) {
  switch (event.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowsHost::WindowsHost() {
  // A drive without its medium fails the call instead of asking on the
  // screen: this program runs unattended.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  output_ = StandardHandle(STD_OUTPUT_HANDLE, GENERIC_WRITE);
  input_ = StandardHandle(STD_INPUT_HANDLE, GENERIC_READ);
  DWORD mode = 0;
  output_is_display_ = output_ != INVALID_HANDLE_VALUE && GetConsoleMode(output_, &mode) != 0;
  if (output_is_display_) {
    saved_console = output_;
    saved_mode = mode;
    SetConsoleCtrlHandler(RestoreConsoleOnSignal, TRUE);
    terminal_sequences_ = SetConsoleMode(output_, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                      DISABLE_NEWLINE_AUTO_RETURN) != 0;
  }
  input_is_terminal_ = input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &mode) != 0;
}

void WindowsHost::WriteAll(HANDLE handle, const char* bytes, std::size_t size, Operation operation) {
  while (size > 0) {
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20));
    DWORD wrote = 0;
    if (::WriteFile(handle, bytes, wanted, &wrote, nullptr) == 0) RaiseLastError(operation);
    if (wrote == 0) RaiseHostError(operation, ERROR_DISK_FULL);
    bytes += wrote;
    size -= wrote;
  }
}

void WindowsHost::WriteOutput(std::string_view bytes) {
  WriteAll(output_, bytes.data(), bytes.size(), kConsole);
  if (output_is_display_ && terminal_sequences_) AdvanceCursor(cursor_, DisplaySize(), bytes);
}

ScreenSize WindowsHost::DisplaySize() {
  if (size_.rows == 0) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output_is_display_ && GetConsoleScreenBufferInfo(output_, &info) != 0) {
      size_ = {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
    }
    if (size_.rows <= 0 || size_.columns <= 0) size_ = {25, 80};
  }
  return size_;
}

CursorPosition WindowsHost::Cursor() {
  if (terminal_sequences_) return cursor_;
  // Without the terminal sequences the console moves the cursor itself.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!output_is_display_ || GetConsoleScreenBufferInfo(output_, &info) == 0) return cursor_;
  return {info.dwCursorPosition.Y - info.srWindow.Top + 1, info.dwCursorPosition.X - info.srWindow.Left + 1};
}

void WindowsHost::ClearDisplay() {
  if (!output_is_display_) return;
  if (terminal_sequences_) {
    WriteAll(output_, "\x1b[2J\x1b[H", 7, kConsole);
  } else {
    ClearWindow();
  }
  cursor_ = {1, 1};
}

void WindowsHost::MoveCursor(int row, int column) {
  if (!output_is_display_) return;
  if (terminal_sequences_) {
    char sequence[32];
    int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
    WriteAll(output_, sequence, static_cast<std::size_t>(length), kConsole);
  } else {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info) == 0) RaiseLastError(kConsole);
    COORD place{static_cast<SHORT>(info.srWindow.Left + column - 1), static_cast<SHORT>(info.srWindow.Top + row - 1)};
    if (SetConsoleCursorPosition(output_, place) == 0) RaiseLastError(kConsole);
  }
  cursor_ = {row, column};
}

// The console without terminal sequences: blanks the window and puts the
// cursor in its top left corner.
void WindowsHost::ClearWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output_, &info) == 0) RaiseLastError(kConsole);
  const SMALL_RECT& window = info.srWindow;
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    COORD start{window.Left, row};
    DWORD done = 0;
    FillConsoleOutputCharacterA(output_, ' ', width, start, &done);
    FillConsoleOutputAttribute(output_, info.wAttributes, width, start, &done);
  }
  SetConsoleCursorPosition(output_, COORD{window.Left, window.Top});
}

void WindowsHost::WaitForKey() {
  if (!input_is_terminal_) return;
  FlushConsoleInputBuffer(input_);
  INPUT_RECORD event{};
  DWORD got = 0;
  while (ReadConsoleInputW(input_, &event, 1, &got) != 0) {
    if (got == 1 && event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown && !IsModifierKey(event)) {
      return;
    }
  }
}

LocalTime WindowsHost::Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, std::min<int>(now.wSecond, 59),
          now.wMilliseconds / 10};
}

void WindowsHost::Exit(int code) {
  RestoreConsoleMode();
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace vortella::win32

namespace vortella {

Host& SystemHost() {
  static win32::WindowsHost host;
  return host;
}

}  // namespace vortella
