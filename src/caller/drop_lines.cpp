/*
 * Splits a drop file's bytes into lines and turns a chosen line into a caller name. TakeDropBytes
 * keeps its place in DropLines, so a file can be fed in pieces, in order; SplitDropLines feeds it
 * whole. PreferredName then goes through DropField and DropCallerName.
 */
#include "caller/drop_lines.h"

#include <limits>

#include "text/code_page.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr char kEndOfFile = '\x1a';

std::size_t EndedLines(const DropLines& drop) { return drop.lines.size() - (drop.open ? 1 : 0); }

}  // namespace

bool HasDropLines(const DropLines& drop, std::size_t wanted) { return drop.ended || EndedLines(drop) >= wanted; }

void TakeDropBytes(DropLines& drop, std::string_view bytes, std::size_t wanted) {
  for (char byte : bytes) {
    if (HasDropLines(drop, wanted)) return;
    if (byte == kEndOfFile) {
      drop.ended = true;
      return;
    }
    // The LF of a CR LF pair adds no line, even when the two bytes come in separate calls:
    // "A\r\n\nB" gives "A", "" and "B".
    bool partner = byte == '\n' && drop.after_cr;
    drop.after_cr = byte == '\r';
    if (partner) continue;
    if (!drop.open) {
      drop.lines.emplace_back();
      drop.open = true;
    }
    if (byte == '\r' || byte == '\n') {
      drop.open = false;
    } else if (drop.lines.back().size() < static_cast<std::size_t>(kMaxTextLength)) {
      drop.lines.back() += byte;
    }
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
  std::string name = CodePage437FromUtf8(field);
  // Cut after the conversion, so the limit counts code page bytes and cannot split a UTF-8
  // sequence.
  if (name.size() > kLongestCallerName) name.resize(kLongestCallerName);
  return name;
}

}  // namespace vortella
