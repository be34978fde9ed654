// Drop files: the small text files a board writes for each call and node,
// for the programs it starts, one field a line. CR LF, a bare LF and a bare
// CR each end a line; a last line without a line end counts; a Ctrl-Z ends
// the data. A line keeps at most its first 32767 bytes (the longest text),
// the rest of it is read past.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vortella {

// The longest caller name any source gives.
inline constexpr std::size_t kLongestCallerName = 36;

// The lines of a drop file as far as its bytes have been taken.
struct DropLines {
  std::vector<std::string> lines;  // the last one may still lack its line end
  bool open = false;               // the last line has no line end yet
  bool after_cr = false;           // the last byte taken was a CR: an LF next is its partner
  bool ended = false;              // a Ctrl-Z was met, which ends the data
};

// Takes bytes that follow those taken before, until `wanted` lines have
// their line ends or the data has ended.
void TakeDropBytes(DropLines& drop, std::string_view bytes, std::size_t wanted);
// Whether `wanted` lines have their line ends, or a Ctrl-Z has been met.
bool HasDropLines(const DropLines& drop, std::size_t wanted);
// The lines of all the bytes.
DropLines SplitDropLines(std::string_view bytes);
// Line `number` (from 1) without the blanks at either end; empty when the
// file has no such line.
std::string DropField(const DropLines& drop, std::size_t number);
// The caller's name from line `preferred`, or from line `otherwise` when
// that one is empty.
std::string PreferredName(const DropLines& drop, std::size_t preferred, std::size_t otherwise);
// A field as the caller's name: UTF-8 in code page 437, then cut to
// kLongestCallerName bytes.
std::string DropCallerName(std::string_view field);

}  // namespace vortella
