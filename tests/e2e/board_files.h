// A small board for the reliability tests: configuration, host file and the
// bulletins a run should leave, written out by hand from the file formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "e2e/vortella_texts.h"

namespace vortella::e2e {

inline constexpr std::string_view kSysInfoFooter =
    "\nPress (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567\x01";

// A configuration with one sysop, the given directories, colours 31 32 33
// and a whole list length.
inline std::string BoardConfig(std::string_view bbs_directory, std::string_view output_directory,
                               int list_length, std::string_view system_name = "THE ARK") {
  return ConfigText({"1", "SYSOP", std::string(bbs_directory), std::string(output_directory),
                     std::string(system_name), "123", std::to_string(list_length)});
}

// SYSINFO.BBS holding the name in its length-prefixed field.
inline std::string SysInfoRecord(std::string_view name) {
  std::string record(4, '\0');
  record += static_cast<char>(name.size());
  record += name;
  record.resize(40, '\0');
  return record;
}

// An entry as the run makes it at the default frozen time.
inline std::string EntryAtDefaultTime(std::string_view name) {
  return "03-14-1996 22:17:05 " + std::string(name);
}

inline std::string HeaderText(int list_length, std::string_view system_name) {
  return "Ver 4.0  Last" + NumberItem(list_length) + "CALLERS on " + std::string(system_name);
}

// The plain bulletin of SysInfoMode holding these entries, newest first.
inline std::string PlainBulletin(const std::vector<std::string>& entries, int list_length,
                                 std::string_view system_name = "THE ARK") {
  std::string file = "\f";
  file.append(HeaderText(list_length, system_name)).append("\r\n \r\n");
  for (const std::string& entry : entries) file += entry + "\r\n";
  file.append("\r").append(kSysInfoFooter).append("\r\n");
  return file;
}

// The colour bulletin of SysInfoMode with colours 31, 32 and 33.
inline std::string ColourBulletin(const std::vector<std::string>& entries, int list_length,
                                  std::string_view system_name = "THE ARK") {
  std::string file = "\f\x1b[1;31m";
  file.append(HeaderText(list_length, system_name)).append("\r\n \r\n\x1b[1;32m");
  for (const std::string& entry : entries) file += entry + "\r\n";
  file.append("\r\x1b[1;33m").append(kSysInfoFooter).append("\x1b[0m\r\n");
  return file;
}

// The list after a run that records `name` on top of `entries`.
inline std::vector<std::string> WithNewEntry(const std::string& entry, std::vector<std::string> entries,
                                             int list_length) {
  entries.insert(entries.begin(), entry);
  if (entries.size() > static_cast<std::size_t>(list_length)) entries.resize(static_cast<std::size_t>(list_length));
  return entries;
}

}  // namespace vortella::e2e
