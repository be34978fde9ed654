// ReadLine and AtEnd over any bytes, through a channel on the in-memory
// host, against the model of the line rules (line_model.h), which sees the
// whole file at once, so every 512-byte buffer boundary is checked. The
// first byte chooses how the lines are read: with AtEnd before each
// ReadLine, as the stored-list reader does, or with ReadLine alone until it
// raises 62.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/numbered_error.h"
#include "fuzz/line_model.h"
#include "platform/memory_host.h"
#include "text/channels.h"
#include "text/conversions.h"

namespace {

using namespace vortella;
using fuzz::Check;

int ReadError(Channels& channels) {
  try {
    ReadLine(channels, 1);
  } catch (const NumberedError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool ask_at_end = (data[0] & 1) != 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> expected;
  for (const fuzz::ModelLine& line : fuzz::ModelLines(bytes)) expected.push_back(line.text);

  MemoryHost host;
  host.SetFile("C:\\IN.TXT", bytes);
  Channels channels(host);
  OpenChannel(channels, 1, ChannelMode::kInput, "C:\\IN.TXT");
  std::vector<std::string> lines;
  if (ask_at_end) {
    while (!AtEnd(channels, 1)) {
      Check(lines.size() < expected.size());
      lines.push_back(ReadLine(channels, 1));
    }
  } else {
    for (;;) {
      std::string line;
      try {
        line = ReadLine(channels, 1);
      } catch (const NumberedError& error) {
        Check(error.number == kInputPastEnd);
        break;
      }
      Check(lines.size() < expected.size());
      lines.push_back(line);
    }
  }
  Check(lines == expected);
  // Once at the end, the channel stays there.
  Check(AtEnd(channels, 1));
  Check(ReadError(channels) == kInputPastEnd);
  Check(AtEnd(channels, 1));
  CloseChannel(channels, 1);
  Check(host.OpenFileCount() == 0);
  return 0;
}
