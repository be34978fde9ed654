// VORTELLA.CFG: positional lines in the current directory, in the order of
// kConfigLines. A ";" starts a comment on the name, directory and
// system-name lines.
//
// A part of the run: it fills the record's Settings, and includes only the
// record (record/) and the floors below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/channels.h"

namespace vortella {

struct Run;

inline constexpr std::string_view kConfigFile = "VORTELLA.CFG";

// The sysop's own file, in the directory the run was started in, read: it
// may be a link (nodes sharing one configuration).
RunFile ConfigurationFile();

enum class ConfigItem { kSysopCount, kSysopName, kBbsDirectory, kOutputDirectory, kSystemName, kColours, kListLength };

// A line of the file: what it holds and how --check names it.
struct ConfigLine {
  ConfigItem item;
  std::string_view label;
};

// The file's lines in their order, which the reader walks. The sysop-name
// line stands once for each sysop the first line counts.
inline constexpr ConfigLine kConfigLines[] = {
    {ConfigItem::kSysopCount, "sysop count"},            // its first character, 0 to 5
    {ConfigItem::kSysopName, "sysop name"},              // one a line
    {ConfigItem::kBbsDirectory, "BBS directory"},        //
    {ConfigItem::kOutputDirectory, "output directory"},  //
    {ConfigItem::kSystemName, "system name"},            //
    {ConfigItem::kColours, "colours"},                   // three digits 1 to 7: header, entries, footer
    {ConfigItem::kListLength, "list length"},            // 1 to 50
};

// The line of kConfigLines that a line of the file is, by its number (from
// 1) and the sysop count; the list length for every line past it.
constexpr const ConfigLine& ConfigLineAt(int line, int sysop_count) {
  if (line <= 1) return kConfigLines[0];
  if (line <= sysop_count + 1) return kConfigLines[1];
  const std::size_t index = static_cast<std::size_t>(line - sysop_count);
  return kConfigLines[index < std::size(kConfigLines) ? index : std::size(kConfigLines) - 1];
}
// The sysop (from 1) whose name a sysop-name line holds, by the line's
// number: the names follow the count on line 1.
constexpr int SysopNumberAt(int line) { return line - 1; }
// What an editor may put before the first line of a file saved in UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// Opens VORTELLA.CFG on channel 1: RunStage is 0 until it is open, then 1.
void OpenConfiguration(Run& run);
// Reads the settings from channel 1, or ends the run with a check's message.
void ReadConfiguration(Run& run);
// Everything before the first ";", without trailing blanks.
std::string StripComment(std::string_view text);
// Appends "\" when the last character is not one; 5 for an empty text.
std::string EndWithBackslash(std::string_view text);

}  // namespace vortella
