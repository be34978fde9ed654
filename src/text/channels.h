// Numbered text channels (1 to 255) on disk files or the console device
// "CONS:". Disk channels read and write through 512-byte buffers; the
// console is unbuffered. Lines read end at a CR; lines written end in CR LF.
// An error raised on a channel's file names the file, as the run named it
// and as the host's path, and what could not be done with it.
//
// The console is standard output, and a screen: when a write to it fails
// (57: a full device, a pipe whose reader has gone, a full pipe that may not
// block), the console has failed. Nothing more is written to it, by the
// console channel or the screen, and the run goes on without it.
//
// The text services, with the conversions (conversions.h), stand on the
// floor above the host and below the run's record: they include only the
// host's layer (platform/).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/numbered_error.h"

namespace vortella {

enum class ChannelMode { kInput, kOutput, kAppend, kRecord };

inline constexpr std::size_t kChannelBufferSize = 512;

struct TextChannel {
  int number = 0;
  ChannelMode mode = ChannelMode::kInput;
  bool console = false;
  HostFile file = -1;
  std::string dos_path;  // as the run named it
  std::string full_path;
  std::array<char, kChannelBufferSize> buffer{};
  std::size_t count = 0;     // valid bytes in the buffer
  std::size_t position = 0;  // next byte to read
  bool at_end = false;       // input: no more data, or a Ctrl-Z was met
};

// The run's table of open channels. A table that only reads opens every
// file for input: a record open reads the file and creates none, and an
// output or append open is refused (54).
struct Channels {
  explicit Channels(Host& h) : host(h) { open.reserve(4); }
  Host& host;
  std::vector<TextChannel> open;
  bool console_failed = false;  // a write to standard output has failed
  NumberedError console_error{0};  // and how
  bool read_only = false;
};

// Carries out write, one write to standard output (bytes, a screen
// operation), unless the console has failed; a write that fails fails it.
template <typename ConsoleWrite>
void UseConsole(Channels& channels, ConsoleWrite write) {
  if (channels.console_failed) return;
  try {
    write();
  } catch (const NumberedError& error) {
    channels.console_failed = true;
    channels.console_error = error;
  }
}

// The form of the bytes of a channel's path: those of a DOS file (a
// configuration in the board's code page), or UTF-8, the form the program
// is given its arguments in (main.cpp) and that of a configuration saved
// in UTF-8 (on POSIX both are the host's own bytes).
enum class PathOrigin { kDosFile, kUtf8 };

// The host's full path for a path from that origin.
std::string ResolvePathFrom(Host& host, std::string_view path, PathOrigin origin);

// A file the run opens, described once: the code that opens it and
// --check's forecast of that open both take it from here, so the check
// cannot foretell an open the run does not make. Its DOS path, in the form
// origin gives; whether a link in its place is followed; and how a channel
// opens it, none for the node lock, which the host holds (Host::HoldLock)
// instead.
struct RunFile {
  std::string path;
  PathOrigin origin = PathOrigin::kDosFile;
  FinalLink link = FinalLink::kRefused;
  std::optional<ChannelMode> mode;
};

// The host's access for a channel opened in the mode, where the table
// does not only read.
FileAccess AccessFor(ChannelMode mode);

// A symbolic link in a file's place is refused unless link says it may be
// followed.
void OpenChannel(Channels& channels, int number, ChannelMode mode, std::string_view path,
                 FinalLink link = FinalLink::kRefused, PathOrigin origin = PathOrigin::kDosFile);
// Opens the file as its description says; it has a mode.
void OpenChannel(Channels& channels, int number, const RunFile& file);
// The next line without its line end; 62 when no byte is left.
std::string ReadLine(Channels& channels, int number);
bool AtEnd(Channels& channels, int number);
// The bytes of an input channel as they are, Ctrl-Z included: what its
// buffer holds unread, or else the next 512-byte block of the file; empty
// at the end of the file.
std::string ReadBlock(Channels& channels, int number);
void WriteText(Channels& channels, int number, std::string_view text);
// The value as PrintedNumber writes it.
void WriteNumber(Channels& channels, int number, float value);
void EndLine(Channels& channels, int number);
// The text and its CR LF, as WriteText and EndLine; on the console in one
// write, so that each line costs the system one call.
void WriteLine(Channels& channels, int number, std::string_view text);
// Record access: size bytes from the start of the file, zero-filled when short.
std::string ReadRecord(Channels& channels, int number, std::size_t size);
// Writes what is buffered and closes; a number that is not open is passed over.
void CloseChannel(Channels& channels, int number);
// Closes an output channel as CloseChannel does, with a DOS path (in the
// form origin gives) beside its file for the new content when the file
// cannot take it (Host::CloseReplacement); tells where the content went.
Placement CloseChannelOrHold(Channels& channels, int number, std::string_view held_path, bool through_held,
                             PathOrigin origin = PathOrigin::kDosFile);
// Whether the file of an open disk channel belongs to the account the program
// runs as, or to the owner of the file at the DOS path model_path.
bool BelongsToUserOr(Channels& channels, int number, std::string_view model_path);
// Closes without keeping the unfinished output of an output channel: its
// file keeps the bytes it had before the channel was opened.
void DiscardChannel(Channels& channels, int number);
// Closes every channel, then makes what was written durable.
void CloseAllChannels(Channels& channels);
bool IsOpen(const Channels& channels, int number);
// The host's full path of an open channel's file; empty for a number that
// is not open.
std::string_view ChannelHostPath(const Channels& channels, int number);

}  // namespace vortella
