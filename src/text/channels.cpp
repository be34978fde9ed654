// Text channels: the open table, line reading and item writing.
#include "text/channels.h"

#include <algorithm>
#include <cstring>

#include "platform/numbered_error.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace vortella {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1a';
constexpr std::size_t kAppendScan = 128;

// What could not be done with a channel's file, as an error tells it.
constexpr std::string_view kReading = "cannot be read";
constexpr std::string_view kWriting = "cannot be written";
constexpr std::string_view kReplacing = "cannot be replaced";
constexpr std::string_view kFinding = kDirectoryUnreached;

std::string_view OpeningAction(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::kOutput:
      return kReplacing;
    case ChannelMode::kAppend:
      return "cannot be opened for appending";
    case ChannelMode::kInput:
    case ChannelMode::kRecord:
      break;
  }
  return "cannot be opened";
}

// Carries out step on a file; an error it raises names the file and the
// action that failed.
template <typename Step>
auto OnFile(std::string_view dos_path, std::string_view full_path, std::string_view action, Step step)
    -> decltype(step()) {
  try {
    return step();
  } catch (NumberedError& error) {
    NameInError(error, dos_path, full_path, action);
    throw;
  }
}

template <typename Step>
auto OnFile(const TextChannel& channel, std::string_view action, Step step) -> decltype(step()) {
  return OnFile(channel.dos_path, channel.full_path, action, step);
}

TextChannel* FindChannel(Channels& channels, int number) {
  for (TextChannel& channel : channels.open) {
    if (channel.number == number) return &channel;
  }
  return nullptr;
}

TextChannel& OpenedChannel(Channels& channels, int number) {
  TextChannel* channel = FindChannel(channels, number);
  if (channel == nullptr) RaiseError(kBadFileNumber);
  return *channel;
}

TextChannel& InputChannel(Channels& channels, int number) {
  TextChannel& channel = OpenedChannel(channels, number);
  if (channel.mode != ChannelMode::kInput) RaiseError(kBadFileMode);
  return channel;
}

TextChannel& WritableChannel(Channels& channels, int number) {
  TextChannel& channel = OpenedChannel(channels, number);
  if (channel.mode != ChannelMode::kOutput && channel.mode != ChannelMode::kAppend) RaiseError(kBadFileMode);
  return channel;
}

bool IsConsolePath(std::string_view path) {
  return path.size() >= 5 && path[4] == ':' && UpperCase(path.substr(0, 4)) == "CONS";
}

// Reads up to size bytes at the file position, asking again where the system
// gives less before the end; the count read.
std::size_t ReadUpTo(Host& host, HostFile file, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    std::size_t more = host.ReadFile(file, buffer + got, size - got);
    if (more == 0) break;
    got += more;
  }
  return got;
}

// Puts the write position of an append channel on the first Ctrl-Z of the
// file's last 128 bytes, or at its end.
void PositionForAppend(Host& host, TextChannel& channel) {
  std::uint64_t size = host.FileSize(channel.file);
  std::uint64_t from = size > kAppendScan ? size - kAppendScan : 0;
  char tail[kAppendScan];
  host.SeekFile(channel.file, from);
  std::size_t got = ReadUpTo(host, channel.file, tail, static_cast<std::size_t>(size - from));
  const char* mark = std::find(tail, tail + got, kEndOfFile);
  host.SeekFile(channel.file, mark == tail + got ? size : from + static_cast<std::uint64_t>(mark - tail));
}

// Refills an exhausted input buffer; false when the file has no more bytes.
bool FillBuffer(Host& host, TextChannel& channel) {
  if (channel.at_end) return false;
  if (channel.position < channel.count) return true;
  channel.count = OnFile(channel, kReading,
                         [&] { return host.ReadFile(channel.file, channel.buffer.data(), channel.buffer.size()); });
  channel.position = 0;
  if (channel.count == 0) channel.at_end = true;
  return channel.count > 0;
}

// The next byte, without taking it; false at the end of the data (the end
// of the file, or a Ctrl-Z, after which nothing is ever read).
bool PeekByte(Host& host, TextChannel& channel, char& byte) {
  if (!FillBuffer(host, channel)) return false;
  byte = channel.buffer[channel.position];
  if (byte == kEndOfFile) {
    channel.at_end = true;
    return false;
  }
  return true;
}

// The count of bytes from the read position on, within the buffer, that go
// into a line as they are: none of NUL, CR, LF or Ctrl-Z. Each stop byte is
// looked for by memchr in what is left before the nearest one found so far,
// the carriage return that ends most lines first: a list line costs a few
// dozen instructions, a long line a few a block.
std::size_t PlainRun(const TextChannel& channel) {
  const char* begin = channel.buffer.data() + channel.position;
  std::size_t run = channel.count - channel.position;
  for (const char stop : {kCarriageReturn, kLineFeed, '\0', kEndOfFile}) {
    if (run == 0) break;
    if (const void* found = std::memchr(begin, stop, run)) {
      run = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
    }
  }
  return run;
}

void FlushBuffer(Host& host, TextChannel& channel) {
  if (channel.count == 0) return;
  std::size_t pending = channel.count;
  channel.count = 0;
  OnFile(channel, kWriting, [&] { host.WriteFile(channel.file, channel.buffer.data(), pending); });
}

// Bytes that fill the buffer, or go to the console.
void WriteBytesThrough(Channels& channels, TextChannel& channel, std::string_view bytes) {
  if (channel.console) {
    // 0xFF never reaches the console.
    std::string shown;
    if (bytes.find('\xff') != std::string_view::npos) {
      shown.assign(bytes);
      shown.erase(std::remove(shown.begin(), shown.end(), '\xff'), shown.end());
      bytes = shown;
    }
    UseConsole(channels, [&] { channels.host.WriteOutput(bytes); });
    return;
  }
  while (!bytes.empty()) {
    std::size_t room = channel.buffer.size() - channel.count;
    std::size_t take = std::min(room, bytes.size());
    std::memcpy(channel.buffer.data() + channel.count, bytes.data(), take);
    channel.count += take;
    bytes.remove_prefix(take);
    if (channel.count == channel.buffer.size()) FlushBuffer(channels.host, channel);
  }
}

// Most writes are a bulletin's few bytes that leave room in the buffer: they
// are copied in and nothing else is looked at.
void WriteBytes(Channels& channels, TextChannel& channel, std::string_view bytes) {
  if (!channel.console && bytes.size() < channel.buffer.size() - channel.count) {
    std::memcpy(channel.buffer.data() + channel.count, bytes.data(), bytes.size());
    channel.count += bytes.size();
    return;
  }
  WriteBytesThrough(channels, channel, bytes);
}

// Takes the channel out of the table before the host is asked to close it,
// so that a failing close still leaves the number free.
TextChannel TakeChannel(Channels& channels, int number) {
  auto it = std::find_if(channels.open.begin(), channels.open.end(),
                         [number](const TextChannel& channel) { return channel.number == number; });
  TextChannel channel = std::move(*it);
  channels.open.erase(it);
  return channel;
}

}  // namespace

FileAccess AccessFor(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::kInput:
      return FileAccess::kInput;
    case ChannelMode::kOutput:
      return FileAccess::kReplace;
    case ChannelMode::kAppend:
      return FileAccess::kAppend;
    case ChannelMode::kRecord:
      break;
  }
  return FileAccess::kRecord;
}

std::string_view ChannelHostPath(const Channels& channels, int number) {
  for (const TextChannel& channel : channels.open) {
    if (channel.number == number) return channel.full_path;
  }
  return {};
}

bool IsOpen(const Channels& channels, int number) {
  return std::any_of(channels.open.begin(), channels.open.end(),
                     [number](const TextChannel& channel) { return channel.number == number; });
}

std::string ResolvePathFrom(Host& host, std::string_view path, PathOrigin origin) {
  return origin == PathOrigin::kUtf8 ? host.ResolveCommandLinePath(path) : host.ResolvePath(path);
}

void OpenChannel(Channels& channels, int number, ChannelMode mode, std::string_view path, FinalLink link,
                 PathOrigin origin) {
  if (number < 1 || number > 255 || path.empty()) RaiseError(kBadFileNumber);
  if (IsOpen(channels, number)) RaiseError(kFileAlreadyOpen);
  TextChannel channel;
  channel.number = number;
  channel.mode = mode;
  if (IsConsolePath(path)) {
    if (mode != ChannelMode::kOutput) RaiseError(kBadFileMode);
    channel.console = true;
    channels.open.push_back(std::move(channel));
    return;
  }
  bool writing = mode == ChannelMode::kOutput || mode == ChannelMode::kAppend;
  if (writing && channels.read_only) RaiseError(kBadFileMode);
  channel.dos_path = path;
  channel.full_path = OnFile(path, "", kFinding, [&] { return ResolvePathFrom(channels.host, path, origin); });
  if (writing) {
    for (const TextChannel& other : channels.open) {
      if (!other.console && other.full_path == channel.full_path) RaiseError(kFileAlreadyOpen);
    }
  }
  FileAccess access = channels.read_only ? FileAccess::kInput : AccessFor(mode);
  OnFile(channel, OpeningAction(mode), [&] {
    channel.file = channels.host.OpenFile(channel.full_path, access, link);
    if (mode == ChannelMode::kAppend) {
      try {
        PositionForAppend(channels.host, channel);
      } catch (const NumberedError&) {
        channels.host.DiscardFile(channel.file);
        throw;
      }
    }
  });
  channels.open.push_back(std::move(channel));
}

void OpenChannel(Channels& channels, int number, const RunFile& file) {
  OpenChannel(channels, number, *file.mode, file.path, file.link, file.origin);
}

std::string ReadLine(Channels& channels, int number) {
  TextChannel& channel = InputChannel(channels, number);
  return OnFile(channel, kReading, [&] {
    Host& host = channels.host;
    char byte = 0;
    if (!PeekByte(host, channel, byte)) RaiseError(kInputPastEnd);
    std::string line;
    bool after_line_feed = false;
    constexpr std::size_t kLongestLine = static_cast<std::size_t>(kMaxTextLength);
    while (PeekByte(host, channel, byte)) {
      // Plain bytes join the line a buffered run at a time.
      if (std::size_t run = PlainRun(channel); run > 0) {
        line.append(channel.buffer.data() + channel.position, std::min(run, kLongestLine - line.size()));
        channel.position += run;
        after_line_feed = false;
        continue;
      }
      ++channel.position;
      if (byte == '\0') continue;
      if (byte == kCarriageReturn && !after_line_feed) {
        if (PeekByte(host, channel, byte) && byte == kLineFeed) ++channel.position;
        break;
      }
      after_line_feed = byte == kLineFeed;
      // A line longer than the longest text keeps its first 32767 bytes; the
      // rest is read past, so the lines after it stay where they are.
      if (line.size() < kLongestLine) line += byte;
    }
    return line;
  });
}

bool AtEnd(Channels& channels, int number) {
  TextChannel& channel = OpenedChannel(channels, number);
  if (channel.mode != ChannelMode::kInput) RaiseError(kBadFileMode);
  char byte = 0;
  return !PeekByte(channels.host, channel, byte);
}

std::string ReadBlock(Channels& channels, int number) {
  TextChannel& channel = InputChannel(channels, number);
  if (!FillBuffer(channels.host, channel)) return std::string();
  std::string block(channel.buffer.data() + channel.position, channel.count - channel.position);
  channel.position = channel.count;
  return block;
}

void WriteText(Channels& channels, int number, std::string_view text) {
  TextChannel& channel = WritableChannel(channels, number);
  WriteBytes(channels, channel, text);
}

void WriteNumber(Channels& channels, int number, float value) {
  TextChannel& channel = WritableChannel(channels, number);
  WriteBytes(channels, channel, PrintedNumber(value));
}

void EndLine(Channels& channels, int number) {
  TextChannel& channel = WritableChannel(channels, number);
  WriteBytes(channels, channel, "\r\n");
}

void WriteLine(Channels& channels, int number, std::string_view text) {
  TextChannel& channel = WritableChannel(channels, number);
  char joined[256];
  if (!channel.console || text.size() + 2 > sizeof joined) {
    WriteBytes(channels, channel, text);
    WriteBytes(channels, channel, "\r\n");
    return;
  }
  std::memcpy(joined, text.data(), text.size());
  std::memcpy(joined + text.size(), "\r\n", 2);
  WriteBytes(channels, channel, std::string_view(joined, text.size() + 2));
}

std::string ReadRecord(Channels& channels, int number, std::size_t size) {
  TextChannel& channel = OpenedChannel(channels, number);
  if (channel.mode != ChannelMode::kRecord) RaiseError(kBadFileMode);
  std::string record(size, '\0');
  OnFile(channel, kReading, [&] {
    channels.host.SeekFile(channel.file, 0);
    ReadUpTo(channels.host, channel.file, record.data(), size);
  });
  return record;
}

void CloseChannel(Channels& channels, int number) {
  if (!IsOpen(channels, number)) return;
  TextChannel channel = TakeChannel(channels, number);
  if (channel.console) return;
  bool writing = channel.mode == ChannelMode::kOutput || channel.mode == ChannelMode::kAppend;
  if (writing) {
    try {
      FlushBuffer(channels.host, channel);
    } catch (const NumberedError&) {
      channels.host.DiscardFile(channel.file);
      throw;
    }
  }
  std::string_view action = channel.mode == ChannelMode::kOutput ? kReplacing : writing ? kWriting : kReading;
  OnFile(channel, action, [&] { channels.host.CloseFile(channel.file); });
}

Placement CloseChannelOrHold(Channels& channels, int number, std::string_view held_path, bool through_held,
                             PathOrigin origin) {
  TextChannel& open = OpenedChannel(channels, number);
  if (open.console || open.mode != ChannelMode::kOutput) RaiseError(kBadFileMode);
  // A name the host cannot hold there (past the longest path) holds nothing.
  std::string held;
  try {
    held = ResolvePathFrom(channels.host, held_path, origin);
  } catch (const NumberedError& error) {
    if (error.number != kBadFileName) throw;
  }
  TextChannel channel = TakeChannel(channels, number);
  try {
    FlushBuffer(channels.host, channel);
  } catch (const NumberedError&) {
    channels.host.DiscardFile(channel.file);
    throw;
  }
  return OnFile(channel, kReplacing, [&] {
    if (held.empty()) {
      channels.host.CloseFile(channel.file);
      return Placement::kReplaced;
    }
    return channels.host.CloseReplacement(channel.file, held, through_held);
  });
}

bool BelongsToUserOr(Channels& channels, int number, std::string_view model_path) {
  TextChannel& channel = OpenedChannel(channels, number);
  if (channel.console) RaiseError(kBadFileMode);
  return channels.host.BelongsToUserOr(channel.file, channels.host.ResolvePath(model_path));
}

void DiscardChannel(Channels& channels, int number) {
  if (!IsOpen(channels, number)) return;
  TextChannel channel = TakeChannel(channels, number);
  if (!channel.console) channels.host.DiscardFile(channel.file);
}

void CloseAllChannels(Channels& channels) {
  while (!channels.open.empty()) {
    int lowest = channels.open.front().number;
    for (const TextChannel& channel : channels.open) lowest = std::min(lowest, channel.number);
    CloseChannel(channels, lowest);
  }
  OnFile("", "", "the files replaced cannot be made durable", [&] { channels.host.CommitWrites(); });
}

}  // namespace vortella
