// The run's record: everything a run owns, from start-up until the process
// ends, that the steps of the run hand one another. Every part of the run
// (the configuration reader, the caller sources and screening, the store
// and the bulletins, the error trap) reads and fills it; none of them keeps
// state of its own.
//
// This folder is the floor below every part: the record, the ways a run
// ends (endings.h), the screen (screen.h) and the error log's lines
// (error_log.h). It includes only text/ and platform/.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "text/channels.h"

namespace vortella {

// The support contact, in the banner, both footers and the error log.
inline constexpr std::string_view kSupportNode = "1:234/567";
inline constexpr std::string_view kSupportPhone = "555-555-0142";

// The channel plan. Each file the run reads or writes goes on the file
// channel in its turn (VORTELLA.CFG, the caller file, the stored list, the
// colour bulletin, the error log), but for the plain bulletin, which has a
// channel of its own; the console is a channel too.
inline constexpr int kFileChannel = 1;
inline constexpr int kPlainBulletinChannel = 2;
inline constexpr int kConsoleChannel = 5;
inline constexpr int kMaxSysops = 5;
inline constexpr int kListSlots = 55;  // slot 0 unused, slot 1 the new entry

// What VORTELLA.CFG says.
struct Settings {
  int sysop_count = 0;
  std::array<std::string, kMaxSysops> sysop_names;
  std::string bbs_directory;     // ends in "\"
  std::string output_directory;  // ends in "\"
  std::string system_name;
  std::array<std::string, 3> colour_codes;  // "31" to "37"
  float list_length = 0;                    // 1 to 50, may carry a fraction
  // Saved in UTF-8 (valid UTF-8 with characters beyond ASCII): the names
  // and the system name are in code page 437 here, the directories in
  // UTF-8, found in that form.
  bool utf8 = false;
};

// The form the directories of the settings are found in.
inline PathOrigin DirectoryOrigin(const Settings& settings) {
  return settings.utf8 ? PathOrigin::kUtf8 : PathOrigin::kDosFile;
}

// The bulletins' names and footer, chosen by ":O" on the command line.
struct ModeProfile {
  std::string colour_bulletin;
  std::string plain_bulletin;
  std::string footer_text;
};

// The caller list: the stored list read back, with the new entry in slot 1.
struct CallerList {
  std::array<std::string, kListSlots> slots;
  int count = 0;  // entries from slot 1; below 1 for a damaged store
};

// A refusal met while the run is only checked: the lines a run would show.
struct Refusal {
  std::vector<std::string> lines;
};

struct Run {
  explicit Run(Host& h) : host(h), channels(h) {}
  Host& host;
  Channels channels;
  std::string command_line;
  std::vector<std::string> drop_paths;  // of the /DROP= arguments, in their order
  int run_stage = 0;  // 0 until VORTELLA.CFG is open, 1, 2 once the store is open
  bool opening_list = false;  // while the stored list is being opened: a 53 is the first run
  bool list_was_held = false;  // the stored list was read from the list held beside the plain bulletin
  bool held_list_refused = false;  // a file there was passed over: not one this board may trust
  int config_line = 0;  // the line of VORTELLA.CFG being read or last read, from 1
  std::vector<std::string> config_lines;  // the lines of VORTELLA.CFG read, as written
  bool checking = false;  // --check: a refusal is thrown as a Refusal instead of ending the run
  std::string refusal;      // the refusal the run ends with, as standard error tells it
  NumberedError stop{0};    // the numbered error the run stops at, once the trap reports it
  NumberedError unreported{0};  // the error that kept the trap from reporting it
  Settings settings;
  ModeProfile profile;
  bool caller_file_read = false;  // the caller's source was read, a name in it or none
  std::string name_as_read;  // the caller's name as its source gave it
  std::string caller_name;   // that name as it is listed (caller/listable_name.h)
  CallerList list;
};

}  // namespace vortella
