/*
 * Splits drop-file bytes into numbered lines and turns a chosen line into a caller name. The
 * splitter keeps its whole state in DropLines, so a file can be fed in blocks cut at any byte,
 * even between a CR and its LF.
 */
#include "caller/drop_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "text/code_page.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr char kEndOfFile = '\x1a';

std::size_t EndedLines(const DropLines& drop) { return drop.lines.size() - (drop.open ? 1 : 0); }

}  // namespace

bool HasDropLines(const DropLines& drop, std::size_t wanted) { return drop.ended || EndedLines(drop) >= wanted; }

// Bytes between line ends join the open line a run at a time, each run
// found by memchr: a long line costs a few instructions a block.
void TakeDropBytes(DropLines& drop, std::string_view bytes, std::size_t wanted) {
  constexpr std::size_t kLongestLine = static_cast<std::size_t>(kMaxTextLength);
  std::size_t next = 0;
  while (next < bytes.size()) {
    if (HasDropLines(drop, wanted)) return;
    const char byte = bytes[next];
    if (byte == kEndOfFile) {
      drop.ended = true;
      return;
    }
    const bool partner = byte == '\n' && drop.after_cr;
    drop.after_cr = byte == '\r';
    if (partner) {
      ++next;
      continue;
    }
    // Opened before the line end is tested, so a bare line end still makes an empty line: "A", CR
    // LF, CR LF, "B" gives "A", "", "B", and later lines keep their numbers.
    if (!drop.open) {
      drop.lines.emplace_back();
      drop.open = true;
    }
    if (byte == '\r' || byte == '\n') {
      drop.open = false;
      ++next;
      continue;
    }
    std::size_t run = bytes.size() - next;
    // Each search covers only the run found so far, so the earliest stop byte wins.
    for (const char stop : {'\r', '\n', kEndOfFile}) {
      if (const void* found = std::memchr(bytes.data() + next, stop, run)) {
        run = static_cast<std::size_t>(static_cast<const char*>(found) - (bytes.data() + next));
      }
    }
    std::string& line = drop.lines.back();
    // The inner min keeps the subtraction from wrapping; bytes past the limit are dropped, though
    // the whole run is stepped over.
    line.append(bytes.data() + next, std::min(run, kLongestLine - std::min(kLongestLine, line.size())));
    next += run;
  }
}

DropLines SplitDropLines(std::string_view bytes) {
  DropLines drop;
  TakeDropBytes(drop, bytes, std::numeric_limits<std::size_t>::max());
  return drop;
}

std::string DropField(const DropLines& drop, std::size_t number) {
  if (number < 1 || number > drop.lines.size()) return std::string();
  return TrimRight(TrimLeft(drop.lines[number - 1]));
}

std::string PreferredName(const DropLines& drop, std::size_t preferred, std::size_t otherwise) {
  std::string field = DropField(drop, preferred);
  return DropCallerName(field.empty() ? DropField(drop, otherwise) : field);
}

std::string DropCallerName(std::string_view field) {
  // Converted before the cut, since cutting UTF-8 first could split a character.
  std::string name = CodePage437FromUtf8(field);
  if (name.size() > kLongestCallerName) name.resize(kLongestCallerName);
  return name;
}

}  // namespace vortella
