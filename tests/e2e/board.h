// A small board for the end-to-end tests of the caller and the bulletins:
// the configuration, the host BBS's caller records and the bulletins exactly
// as VORTELLA writes them, all built by hand from the file layouts.
//
// The tree: the working directory is C:\BBS, which holds VORTELLA.CFG and the
// host file; the bulletins live in C:\BBS\TXT. A recorded run shows the
// banner, two one-blank lines and the echo of the new entry.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/drive_tree.h"
#include "e2e/vortella_texts.h"

namespace vortella::e2e {

enum class Mode { kSysInfo, kLastUser };

inline constexpr std::string_view kSysInfoFooter =
    "\nPress (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567\x01";
inline constexpr std::string_view kLastUserFooter =
    "\n* By Tolv Brasker, BBS - 555-555-0142, Fido - 1:234/567\n\r\x01";

// Where things lie in the tree, relative to its root.
inline constexpr char kBoardDir[] = "BBS";
inline constexpr char kOutputDir[] = "BBS/TXT";
// The node lock, made empty in the output directory by the first run that
// reads the list, and left there.
inline constexpr char kLockFile[] = "BBS/TXT/VORTELLA.LCK";

struct ModeFiles {
  std::string host;    // the host file, relative to the tree root
  std::string plain;   // the plain bulletin (the stored list)
  std::string colour;  // the colour bulletin
  std::string_view footer;
  std::vector<std::string> args;  // a command line that selects the mode
};

inline ModeFiles FilesOf(Mode mode) {
  if (mode == Mode::kLastUser) {
    return {"BBS/LASTUSER.BBS", "BBS/TXT/VORTELLA.BBS", "BBS/TXT/VORTELLA.GBS", kLastUserFooter,
            {":o"}};
  }
  return {"BBS/SYSINFO.BBS", "BBS/TXT/VORTELLA.ASC", "BBS/TXT/VORTELLA.ANS", kSysInfoFooter, {}};
}

inline const char* ModeName(Mode mode) { return mode == Mode::kLastUser ? "LastUser" : "SysInfo"; }

struct Board {
  std::vector<std::string> sysops = {"THE SYSOP"};
  std::string bbs_dir = "C:\\BBS";
  std::string output_dir = "C:\\BBS\\TXT";
  std::string system_name = "THE ARK";
  std::string colours = "123";
  // As the header shows it: the canonical number text ("3", "10.5").
  std::string list_length = "20";

  std::string Config() const {
    std::vector<std::string> lines = {std::to_string(sysops.size())};
    lines.insert(lines.end(), sysops.begin(), sysops.end());
    lines.insert(lines.end(), {bbs_dir, output_dir, system_name, colours, list_length});
    return ConfigText(lines);
  }
};

// A board of one sysop, "SYSOP", with a whole list length and these
// directories (each ending in "\\").
inline Board SmallBoard(int list_length, std::string bbs_dir = "C:\\BBS\\",
                        std::string output_dir = "C:\\BBS\\TXT\\") {
  Board board;
  board.sysops = {"SYSOP"};
  board.bbs_dir = std::move(bbs_dir);
  board.output_dir = std::move(output_dir);
  board.list_length = std::to_string(list_length);
  return board;
}

// Bytes after the records that VORTELLA must never read.
inline constexpr std::string_view kRecordTail = "\x7f\x01TAIL OF THE HOST RECORD\r\n";

// SYSINFO.BBS: 4 unused bytes, the length byte, the 35-byte name field (the
// given field, zero-filled), then more of the host's record.
inline std::string SysInfoRecord(std::string_view field, unsigned length) {
  std::string record("\x05\x00\x2a\x09", 4);
  record += static_cast<char>(length);
  record += field;
  record.resize(40, '\0');
  record += kRecordTail;
  return record;
}

// LASTUSER.BBS: the name, zero-filled to 36 bytes, then more of the record.
inline std::string LastUserRecord(std::string_view name) {
  std::string record(name);
  record.resize(36, '\0');
  record += kRecordTail;
  return record;
}

// The host record that gives exactly this name in the mode.
inline std::string HostRecord(Mode mode, std::string_view name) {
  return mode == Mode::kLastUser ? LastUserRecord(name)
                                 : SysInfoRecord(name, static_cast<unsigned>(name.size()));
}

// "1996-03-14 22:17:05" as the program dates it: "03-14-1996 22:17:05".
inline std::string Stamp(std::string_view frozen) {
  return std::string(frozen.substr(5, 2)) + "-" + std::string(frozen.substr(8, 2)) + "-" +
         std::string(frozen.substr(0, 4)) + " " + std::string(frozen.substr(11, 8));
}

inline std::string Entry(std::string_view frozen, std::string_view name) {
  return Stamp(frozen) + " " + std::string(name);
}

inline std::string HeaderText(const Board& board) {
  return "Ver 4.0  Last " + board.list_length + " CALLERS on " + board.system_name + "\r\n";
}

inline std::string Sgr(char digit) { return std::string("\x1b[1;3") + digit + "m"; }

// The plain bulletin with these entry lines, newest first.
inline std::string PlainBulletin(Mode mode, const Board& board,
                                 const std::vector<std::string>& entries) {
  std::string bytes = "\x0c";
  bytes += HeaderText(board);
  bytes += " \r\n";
  for (const std::string& entry : entries) bytes.append(entry).append("\r\n");
  bytes.append("\r").append(FilesOf(mode).footer).append("\r\n");
  return bytes;
}

// The colour bulletin with these entry lines, newest first.
inline std::string ColourBulletin(Mode mode, const Board& board,
                                  const std::vector<std::string>& entries) {
  std::string bytes = "\x0c";
  bytes.append(Sgr(board.colours[0])).append(HeaderText(board)).append(" \r\n");
  bytes += Sgr(board.colours[1]);
  for (const std::string& entry : entries) bytes.append(entry).append("\r\n");
  bytes.append("\r").append(Sgr(board.colours[2])).append(FilesOf(mode).footer);
  bytes.append("\x1b[0m\r\n");
  return bytes;
}

// The list after a run that puts the entry on top of these, cut to the
// list length.
inline std::vector<std::string> WithNewEntry(const std::string& entry, std::vector<std::string> entries,
                                             int list_length) {
  entries.insert(entries.begin(), entry);
  if (entries.size() > static_cast<std::size_t>(list_length)) entries.resize(static_cast<std::size_t>(list_length));
  return entries;
}

// The file set after a run that reached the stored list: the node lock is there.
inline std::map<std::string, std::string> WithLock(std::map<std::string, std::string> files) {
  files.try_emplace(kLockFile);
  return files;
}

// The file set after a recorded run: both bulletins replaced.
inline std::map<std::string, std::string> WithBulletins(std::map<std::string, std::string> files,
                                                        Mode mode, const Board& board,
                                                        const std::vector<std::string>& entries) {
  files = WithLock(std::move(files));
  files[FilesOf(mode).plain] = PlainBulletin(mode, board, entries);
  files[FilesOf(mode).colour] = ColourBulletin(mode, board, entries);
  return files;
}

// Standard output up to the caller's step: banner and two one-blank lines.
inline std::string CallerStepOutput() { return std::string(kBanner) + " \r\n \r\n"; }

// The console drops the byte 0xFF.
inline std::string OnConsole(std::string_view bytes) {
  std::string shown;
  for (char byte : bytes) {
    if (byte != '\xff') shown += byte;
  }
  return shown;
}

// Standard output of a recorded run whose new entry is this one.
inline std::string RecordedOutput(std::string_view entry) {
  return CallerStepOutput() + OnConsole(entry) + "\r\n";
}

// Writes the configuration and the host record into the tree.
inline void SetUpBoard(const DriveTree& tree, const Board& board, Mode mode,
                       std::string_view host_record) {
  tree.WriteFile("BBS/VORTELLA.CFG", board.Config());
  tree.WriteFile(FilesOf(mode).host, host_record);
  tree.MakeDir(kOutputDir);
}

inline RunResult RunBoard(const DriveTree& tree, Mode mode,
                          const std::string& frozen_time = kDefaultTime,
                          bool unprivileged = false) {
  return tree.Run({.args = FilesOf(mode).args,
                   .working_dir = kBoardDir,
                   .frozen_time = frozen_time,
                   .unprivileged = unprivileged});
}

}  // namespace vortella::e2e
