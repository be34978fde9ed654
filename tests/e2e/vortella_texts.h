// The program's own texts as the end-to-end tests expect them: banner, trap
// messages, error-log lines and the fatal report. Written out here by hand,
// never taken from the program, so that a wrong byte in the program shows.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/drive_tree.h"

namespace vortella::e2e {

inline constexpr std::string_view kBanner =
    "VORTELLA.EXE  Last Callers Bulletin by Tolv Brasker  Made with C++\r\n"
    "VER 4.0  COMMENTS - FIDO 1:234/567 OR BBS 555-555-0142\r\n";

inline constexpr std::string_view kConfigMissingScreen =
    "VORTELLA.CFG  File not found in current directory\r\n";
inline constexpr std::string_view kConfigMissingLog =
    "VORTELLA.CFG File not found in current directory\r\n";

inline constexpr std::string_view kSupportLine =
    "FOR SUPPORT, PLEASE SEND MESSAGE FIDO, 1:234/567 OR CALL  555-555-0142 BBS\r\n";

// A number as an item on a channel or the screen: sign position, digits, blank.
inline std::string NumberItem(int number) {
  std::string item(number < 0 ? "-" : " ");
  item += std::to_string(number < 0 ? -number : number);
  item += ' ';
  return item;
}

// The screen's error line, e.g. "ERROR # 62  in  VORTELLA.EXE" and CR LF.
inline std::string ScreenErrorLine(int number) {
  std::string line = "ERROR #";
  line += NumberItem(number);
  line += " in  VORTELLA.EXE\r\n";
  return line;
}

// The dated log line, e.g. "03-14-1996 22:17:05 ERROR # 62  in  VORTELLA.EXE".
inline std::string ErrorLogLine(std::string_view date, std::string_view time, int number) {
  return std::string(date) + " " + std::string(time) + " ERROR #" + NumberItem(number) +
         " in  VORTELLA.EXE\r\n";
}

// What the trap appends for an error other than 53 and 76.
inline std::string ErrorLogEntry(std::string_view date, std::string_view time, int number) {
  return ErrorLogLine(date, time, number) + std::string(kSupportLine);
}

// The lines of a configuration file, each ended by CR LF.
inline std::string ConfigText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Standard output made of `before`, then the fatal report for error_text:
// CR LF, the text, " in line N of module VORTELLA at address XXXX:XXXX", CR LF.
// The place number and the address are the program's own choice.
inline ::testing::AssertionResult IsFatalReport(std::string_view output, std::string_view before,
                                                std::string_view error_text) {
  if (auto head = SameBytes(before, output.substr(0, before.size())); !head) {
    return ::testing::AssertionFailure() << "before the fatal report: " << head.message();
  }
  const std::string rest(output.substr(std::min(before.size(), output.size())));
  const std::regex report("\r\n" + std::string(error_text) +
                          " in line [0-9]+ of module VORTELLA at address "
                          "[0-9A-Fa-f]{4}:[0-9A-Fa-f]{4}\r\n");
  if (std::regex_match(rest, report)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "not the fatal report for \"" << error_text << "\": \"" << Escaped(rest) << "\"";
}

}  // namespace vortella::e2e
