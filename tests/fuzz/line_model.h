// The line-reading rules over a whole file at once, for the fuzz targets to
// hold the channel layer against: a CR ends a line (an LF right after it goes
// with it) unless it follows an LF directly; NUL is dropped; a Ctrl-Z or the
// end of the file ends the data; a line keeps at most the longest text's
// length. Also where each line ends in the file, line end included.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/conversions.h"

namespace vortella::fuzz {

struct ModelLine {
  std::string text;
  std::size_t end = 0;  // offset just past the line and its line end
};

inline std::vector<ModelLine> ModelLines(std::string_view bytes) {
  std::size_t end = bytes.find('\x1a');
  if (end == std::string_view::npos) end = bytes.size();
  std::vector<ModelLine> lines;
  std::size_t at = 0;
  while (at < end) {
    ModelLine line;
    bool after_line_feed = false;
    while (at < end) {
      char byte = bytes[at++];
      if (byte == '\0') continue;
      if (byte == '\r' && !after_line_feed) {
        if (at < end && bytes[at] == '\n') ++at;
        break;
      }
      after_line_feed = byte == '\n';
      if (line.text.size() < static_cast<std::size_t>(kMaxTextLength)) line.text += byte;
    }
    line.end = at;
    lines.push_back(line);
  }
  return lines;
}

inline void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace vortella::fuzz
