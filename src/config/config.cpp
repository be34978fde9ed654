#include "config/config.h"

#include "record/endings.h"
#include "text/code_page.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace vortella {
namespace {

// The value of the single character at a position of the line.
float DigitAt(std::string_view line, int position) { return SingleValue(NumberValue(SubText(line, position, 1))); }

// The next line, counted before it is read: a line that cannot be read is
// the one the reader stopped at. Every line read is kept as written.
std::string NextLine(Run& run) {
  ++run.config_line;
  return run.config_lines.emplace_back(ReadLine(run.channels, kFileChannel));
}

// A file saved in UTF-8 (all of it that was read valid UTF-8, with
// characters beyond ASCII) has its names and its system name in code page
// 437, as the callers' names and the bulletins are, and its directories
// found by their UTF-8 names.
void TakeUtf8(Settings& settings, const std::vector<std::string>& lines) {
  std::string read;
  for (const std::string& line : lines) read.append(line).append("\r\n");
  settings.utf8 = IsUtf8BeyondAscii(read);
  if (!settings.utf8) return;
  for (std::string& name : settings.sysop_names) name = CodePage437FromUtf8(name);
  settings.system_name = CodePage437FromUtf8(settings.system_name);
}

// The line read last, for a refusal's line on standard error.
RefusedFile AtLine(const Run& run) { return {kConfigFile, PathOrigin::kDosFile, run.config_line}; }

void ReadSettings(Run& run);

}  // namespace

std::string StripComment(std::string_view text) {
  int semicolon = FindText(text, ";");
  if (semicolon != 0) return TrimRight(SubText(text, 1, semicolon - 1));
  return TrimRight(text);
}

std::string EndWithBackslash(std::string_view text) {
  int length = TextLength(text);
  if (SubText(text, length, 1) != "\\") return JoinText(text, "\\");
  return std::string(text);
}

RunFile ConfigurationFile() {
  return {std::string(kConfigFile), PathOrigin::kDosFile, FinalLink::kFollowed, ChannelMode::kInput};
}

void OpenConfiguration(Run& run) {
  run.run_stage = 0;
  OpenChannel(run.channels, kFileChannel, ConfigurationFile());
  run.run_stage = 1;
}

void ReadConfiguration(Run& run) {
  try {
    ReadSettings(run);
  } catch (NumberedError& error) {
    // An error of any line names the file and the line.
    std::string line = "line " + std::to_string(run.config_line);
    error.action = error.action.empty() ? line : line + " " + error.action;
    NameInError(error, kConfigFile, ChannelHostPath(run.channels, kFileChannel), "");
    throw;
  }
}

namespace {

// Reads the next line as the item it is; index counts the sysop names.
void ReadItem(Run& run, ConfigItem item, int index) {
  Settings& settings = run.settings;
  std::string line = NextLine(run);
  switch (item) {
    case ConfigItem::kSysopCount: {
      // A byte-order mark before the first line (an editor's "UTF-8 with
      // BOM") is not part of it.
      if (line.starts_with(kUtf8ByteOrderMark)) line.erase(0, kUtf8ByteOrderMark.size());
      float sysop_count = DigitAt(line, 1);
      if (sysop_count > kMaxSysops) EndWithMessage(run, AtLine(run), {"ERROR!  Max Sysop's names are 5"});
      settings.sysop_count = static_cast<int>(sysop_count);
      return;
    }
    case ConfigItem::kSysopName:
      settings.sysop_names[static_cast<std::size_t>(index)] = StripComment(line);
      return;
    case ConfigItem::kBbsDirectory:
      settings.bbs_directory = EndWithBackslash(StripComment(line));
      return;
    case ConfigItem::kOutputDirectory:
      settings.output_directory = EndWithBackslash(StripComment(line));
      return;
    case ConfigItem::kSystemName:
      settings.system_name = StripComment(line);
      return;
    case ConfigItem::kColours: {
      float digits[3];
      for (int i = 0; i < 3; ++i) digits[i] = DigitAt(line, i + 1);
      for (float digit : digits) {
        if (digit < 1 || digit > 7) {
          EndWithMessage(run, AtLine(run),
                         {"INVALID COLOR!  1 TO 7 ARE VALID", "ex. 123 is valid  ex. 129 is invalid because of the 9"});
        }
      }
      for (std::size_t i = 0; i < 3; ++i) settings.colour_codes[i] = TrimLeft(NumberText(digits[i] + 30));
      return;
    }
    case ConfigItem::kListLength:
      settings.list_length = SingleValue(NumberValue(line));
      if (settings.list_length < 1 || settings.list_length > 50) {
        EndWithMessage(run, AtLine(run), {"Number of names for the list must be between 1 and 50"});
      }
      return;
  }
}

void ReadSettings(Run& run) {
  for (const ConfigLine& entry : kConfigLines) {
    const int count = entry.item == ConfigItem::kSysopName ? run.settings.sysop_count : 1;
    for (int index = 0; index < count; ++index) ReadItem(run, entry.item, index);
  }
  TakeUtf8(run.settings, run.config_lines);
}

}  // namespace

}  // namespace vortella
