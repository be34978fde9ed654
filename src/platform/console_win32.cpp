// Standard streams, the console, the keyboard and the clock on Windows, and
// the host's start.
//
// Standard output is written as bytes with no code-page conversion; every
// write that fails (a closed pipe, a full disk, a console gone, a pipe that
// takes nothing for two seconds) is 57. When it is a console, the screen is
// driven through the console's virtual-terminal mode (the same sequences as
// a terminal's), or through the console calls where that mode is missing.
//
// The console is the board's, and may be shared with other runs: a mode is
// changed only while the run needs it, and put back from what it was just
// before. The output's mode is set for each write and put back after it.
// QuickEdit is off while the run holds the node lock, where standard input
// is the console and the run writes to a console window someone can see:
// with it on, a click in that window would stop the run's writes, and with
// them the run, while every other node waits. (Runs take the lock in turn,
// so no run finds another's change and takes it for the console's own.)
// What is changed is put back however the program ends: at its exit, on
// Ctrl+C or Ctrl+Break, and when the console is closed (the handler of
// those runs on a thread of its own). A key is awaited only on a console
// window that someone can see. A program started without a standard input
// or output uses the NUL device in its place. Only kernel32 is asked about
// the window: a board run as a service may have no desktop to load user32
// with.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/cursor.h"
#include "platform/host_win32.h"
#include "platform/numbered_error.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif
#ifndef ENABLE_QUICK_EDIT_MODE
#define ENABLE_QUICK_EDIT_MODE 0x0040
#endif
#ifndef ENABLE_EXTENDED_FLAGS
#define ENABLE_EXTENDED_FLAGS 0x0080
#endif

namespace vortella::win32 {
namespace {

// A console handle and the mode it had before the program changed it, while
// it is changed: for the end of the change, and for the handler of Ctrl+C
// and the console's closing, which runs on a thread of its own.
struct SavedMode {
  volatile LONG changed = 0;
  HANDLE console = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
};
SavedMode saved_output;
SavedMode saved_input;

// The output mode of the screen: the terminal sequences, and a line feed
// that moves down and no more, as on a DOS screen.
DWORD OutputMode(DWORD found) {
  return found | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
}

// The QuickEdit and insert bits are set only together with this flag.
constexpr DWORD kExtendedFlags = ENABLE_EXTENDED_FLAGS;

BOOL WINAPI RestoreConsoleOnSignal(DWORD signal);

// Sets the console's mode to what change makes of the one it has now, and
// keeps that one to be put back; false where the console refuses.
template <typename Change>
bool ChangeMode(SavedMode& saved, HANDLE console, Change change) {
  DWORD found = 0;
  if (GetConsoleMode(console, &found) == 0) return false;
  static const bool handled = SetConsoleCtrlHandler(RestoreConsoleOnSignal, TRUE) != 0;
  (void)handled;
  saved.console = console;
  saved.mode = found;
  InterlockedExchange(&saved.changed, 1);
  if (SetConsoleMode(console, change(found)) != 0) return true;
  InterlockedExchange(&saved.changed, 0);
  return false;
}

// Puts back the mode kept by ChangeMode, once.
void PutModeBack(SavedMode& saved, DWORD extra) {
  if (InterlockedExchange(&saved.changed, 0) != 0) SetConsoleMode(saved.console, saved.mode | extra);
}

void RestoreConsoleMode() {
  PutModeBack(saved_output, 0);
  PutModeBack(saved_input, kExtendedFlags);
}

// How long a pipe may take to take a write: one that takes nothing for so
// long has a reader that has stopped reading, and would hold the run (and,
// while it holds the lock, every node) for good.
constexpr DWORD kPipeWriteMilliseconds = 2'000;

// Standard output when it is a pipe is written on a thread of its own, so
// that a write the pipe does not take in time can be given up. A write
// given up is left to the thread, which the end of the process ends.
struct PipeWriter {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE start = nullptr;  // signalled: bytes are there to be written
  HANDLE done = nullptr;   // signalled: they are written, or error says why not
  std::string bytes;
  DWORD error = 0;
};
PipeWriter pipe_writer;

DWORD WINAPI WriteToPipe(void* /*unused*/) {
  while (WaitForSingleObject(pipe_writer.start, INFINITE) == WAIT_OBJECT_0) {
    pipe_writer.error = WriteEvery(pipe_writer.pipe, pipe_writer.bytes.data(), pipe_writer.bytes.size(), false);
    SetEvent(pipe_writer.done);
  }
  return 0;
}

// Writes to the pipe: 0, the system's error, or ERROR_TIMEOUT when the pipe
// took nothing in time.
DWORD WriteToPipeWithin(HANDLE pipe, std::string_view bytes) {
  if (pipe_writer.pipe == INVALID_HANDLE_VALUE) {
    pipe_writer.pipe = pipe;
    pipe_writer.start = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    pipe_writer.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = pipe_writer.start != nullptr && pipe_writer.done != nullptr
                        ? CreateThread(nullptr, 64 * 1024, WriteToPipe, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                        : nullptr;
    if (thread == nullptr) {
      // No thread to write with: written as any file is.
      pipe_writer.pipe = INVALID_HANDLE_VALUE;
      return WriteEvery(pipe, bytes.data(), bytes.size(), false);
    }
    CloseHandle(thread);
  }
  pipe_writer.bytes.assign(bytes);
  SetEvent(pipe_writer.start);
  if (WaitForSingleObject(pipe_writer.done, kPipeWriteMilliseconds) != WAIT_OBJECT_0) return ERROR_TIMEOUT;
  return pipe_writer.error;
}

// Whether someone can see the console's window: a program started from a
// service, or without a window, has none; one started as a hidden window
// (its start-up information says so) has one nobody sees.
bool ConsoleWindowIsVisible() {
  if (GetConsoleWindow() == nullptr) return false;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  GetStartupInfoW(&start);
  return (start.dwFlags & STARTF_USESHOWWINDOW) == 0 || start.wShowWindow != SW_HIDE;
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
  // This program runs unattended: a drive without its medium fails the call
  // instead of asking on the screen, and a crash ends the process instead
  // of keeping it (and the node lock) behind the crash report's box until
  // someone closes it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  output_ = StandardHandle(STD_OUTPUT_HANDLE, GENERIC_WRITE);
  input_ = StandardHandle(STD_INPUT_HANDLE, GENERIC_READ);
  DWORD mode = 0;
  output_is_display_ = output_ != INVALID_HANDLE_VALUE && GetConsoleMode(output_, &mode) != 0;
  input_is_console_ = input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &mode) != 0;
  output_is_pipe_ = !output_is_display_ && GetFileType(output_) == FILE_TYPE_PIPE;
  const bool window_seen = (output_is_display_ || input_is_console_) && ConsoleWindowIsVisible();
  input_is_terminal_ = input_is_console_ && window_seen;
  quick_edit_matters_ = input_is_console_ && output_is_display_ && window_seen;
  // Whether the console takes the terminal sequences, asked once.
  if (output_is_display_) {
    terminal_sequences_ = ChangeMode(saved_output, output_, [](DWORD found) { return OutputMode(found); });
    PutModeBack(saved_output, 0);
  }
}

void WindowsHost::QuickEditOff() {
  if (!quick_edit_matters_ || saved_input.changed != 0) return;
  ChangeMode(saved_input, input_, [](DWORD found) { return (found | kExtendedFlags) & ~DWORD{ENABLE_QUICK_EDIT_MODE}; });
}

void WindowsHost::QuickEditBack() { PutModeBack(saved_input, kExtendedFlags); }

// Writes to the console in the output mode the screen needs, put back after.
template <typename Write>
void WindowsHost::InOutputMode(Write write) {
  const bool changed = terminal_sequences_ && ChangeMode(saved_output, output_, [](DWORD found) {
                         return OutputMode(found);
                       });
  try {
    write();
  } catch (...) {
    if (changed) PutModeBack(saved_output, 0);
    throw;
  }
  if (changed) PutModeBack(saved_output, 0);
}

void WindowsHost::WriteOutput(std::string_view bytes) {
  // After a write given up, the output is gone for the rest of the run.
  if (output_lost_) RaiseHostError(kConsole, ERROR_NO_DATA);
  if (output_is_pipe_) {
    DWORD error = WriteToPipeWithin(output_, bytes);
    output_lost_ = error == ERROR_TIMEOUT;
    if (error != 0) RaiseHostError(kConsole, error);
  } else if (output_is_display_) {
    InOutputMode([&] { WriteAll(output_, bytes.data(), bytes.size(), kConsole); });
  } else {
    WriteAll(output_, bytes.data(), bytes.size(), kConsole);
  }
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
    InOutputMode([&] { WriteAll(output_, "\x1b[2J\x1b[H", 7, kConsole); });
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
    InOutputMode([&] { WriteAll(output_, sequence, static_cast<std::size_t>(length), kConsole); });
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

// A console is written in UTF-16, so that a path beyond ASCII shows as it
// is; a file or a pipe gets the UTF-8 bytes.
void WindowsHost::WriteErrorLine(std::string_view line) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  std::string text(line);
  text.append(kHostLineEnd);
  DWORD mode = 0;
  if (GetConsoleMode(error, &mode) == 0) {
    WriteEvery(error, text.data(), text.size(), false);
    return;
  }
  if (output_is_display_) return;
  try {
    const std::wstring wide = WideFrom(text, CP_UTF8);
    DWORD wrote = 0;
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
  } catch (const NumberedError&) {
    WriteEvery(error, text.data(), text.size(), false);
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
