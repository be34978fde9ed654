#include "run/check.h"

#include <algorithm>
#include <string_view>

#include "bulletin/output_files.h"
#include "bulletin/store.h"
#include "bulletin/writer.h"
#include "caller/screening.h"
#include "caller/source.h"
#include "config/config.h"
#include "errors/trap.h"
#include "platform/numbered_error.h"
#include "record/endings.h"
#include "record/error_log.h"
#include "record/stop_line.h"
#include "run/command_line.h"
#include "run/help.h"
#include "run/output_steps.h"
#include "run/run_steps.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace vortella {
namespace {

constexpr std::string_view kCheckArgument = "--check";
constexpr int kUnwrittenCode = 2;

constexpr std::string_view kTitle =
    "vortella --check: what a run would do here (nothing is written, created, locked or logged)\n";

// How a run would end, as far as the check has followed it.
struct Outcome {
  enum Kind { kPending, kSucceeds, kRefused, kStopped } kind = kPending;
  std::string summary;             // "A run would ..."
  std::vector<std::string> lines;  // what the run shows from row 8
  int exit_code = 0;
  std::string step{};  // kStopped: where the run stops
  int run_stage = 0;   // kStopped: the RunStage it stops at
  // kSucceeds: the run logs a notice; the summary goes on where the error
  // log is known.
  bool logs_notice = false;
};

// Where a run would log an error: error, the open's error where it would
// fail; shown_path, the host path where it is logged elsewhere than at
// kErrorLogPath.
struct LogPlace {
  int error = 0;
  std::string shown_path;
};

Outcome Succeeds(std::string summary) { return {Outcome::kSucceeds, std::move(summary), {}, 0}; }

Outcome Refused(std::string_view step, const Refusal& refusal) {
  std::string summary = "A run would stop at ";
  summary.append(step).append(", log nothing, and show:");
  return {Outcome::kRefused, std::move(summary), refusal.lines, kRefusalStatus};
}

// The summary and lines are told once the error log is known (AsTheTrapReports).
Outcome Stopped(std::string_view step, int error_number, int run_stage) {
  return {Outcome::kStopped, "", {}, error_number, std::string(step), run_stage};
}

// Whether and where a run would log, as a summary tells it.
std::string LoggingTold(const LogPlace& log) {
  if (log.error != 0) return ", fail to log it (error " + std::to_string(log.error) + ")";
  const std::string where = log.shown_path.empty() ? std::string(kErrorLogPath) : Printable(log.shown_path, false);
  return ", log it in " + where;
}

// A stop as the trap reports it: logged and shown, or, where the error log
// cannot be opened, the fatal report alone.
Outcome AsTheTrapReports(Outcome stop, const LogPlace& log) {
  const int error_number = stop.exit_code;
  stop.summary = "A run would stop at " + stop.step + " with error " + std::to_string(error_number) +
                 LoggingTold(log) + ", and show:";
  if (log.error != 0) {
    stop.lines = {UnloggedErrorScreenLine(error_number, stop.run_stage, log.error)};
  } else {
    stop.lines = ErrorScreenLines(error_number, stop.run_stage);
  }
  return stop;
}

std::string Quoted(std::string_view bytes) { return '"' + Printable(bytes, false) + '"'; }

bool HasBytesBeyondAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
}

// A caller's name, its length and, where it has bytes beyond ASCII, their
// character set.
std::string NameShown(std::string_view name) {
  std::string shown = Quoted(name);
  shown.append(" (").append(std::to_string(name.size())).append(name.size() == 1 ? " byte" : " bytes");
  return shown.append(HasBytesBeyondAscii(name) ? ", code page 437)" : ")");
}

// A DOS path as the run would find it: the host path it maps to (letter
// case matched as the run matches it) and what stands there; or the error
// the mapping raised.
struct FoundPath {
  std::string host_path;
  std::string shown_path;  // as the sysop writes it
  PathState state;
  int error = 0;
  char unmapped_drive = 0;  // error 76: the path's drive, which is not mapped
};

// The drive letter of a DOS path whose drive the host said it does not
// map; 0 otherwise.
char UnmappedDrive(std::string_view dos_path, const NumberedError& error) {
  if (error.number != kPathNotFound || error.action != kDriveNotMapped) return 0;
  if (dos_path.size() < 2 || dos_path[1] != ':') return 0;
  return UpperCase(dos_path.substr(0, 1))[0];
}

FoundPath FindHostPath(Host& host, std::string host_path, FinalLink link) {
  FoundPath place;
  try {
    place.host_path = std::move(host_path);
    place.shown_path = host.ShownPath(place.host_path);
    place.state = host.QueryPath(place.host_path, link);
  } catch (const NumberedError& error) {
    place.error = error.number;
  }
  return place;
}

FoundPath FindPath(Host& host, std::string_view dos_path, FinalLink link, PathOrigin origin) {
  try {
    return FindHostPath(host, ResolvePathFrom(host, dos_path, origin), link);
  } catch (const NumberedError& error) {
    FoundPath place;
    place.error = error.number;
    place.unmapped_drive = UnmappedDrive(dos_path, error);
    return place;
  }
}

// What the place is wanted as.
enum class Use { kRead, kWrite, kDirectory };

// "-> HOST PATH: what stands there".
std::string Described(const FoundPath& place, Use use) {
  if (place.error == kPathNotFound && place.unmapped_drive != 0) {
    return std::string("-> nowhere: drive ") + place.unmapped_drive + ": is not mapped";
  }
  if (place.error == kPathNotFound) return "-> nowhere: a drive or a directory on the way is missing";
  if (place.error != 0) {
    return "-> out of reach: error " + std::to_string(place.error) + ", " + std::string(ErrorTextFor(place.error));
  }
  std::string text = "-> " + Printable(place.shown_path, false) + ": ";
  bool writable = place.state.writable;
  switch (place.state.kind) {
    case PathKind::kMissing:
      return text + "not there";
    case PathKind::kOther:
      return text + "neither a file nor a directory (a link, a device, a pipe or a socket)";
    case PathKind::kDirectory:
      if (use != Use::kDirectory) return text + "a directory, not a file";
      text += writable ? "a directory; files can be created in it" : "a directory; no file can be created in it";
      if (place.state.everyone_may_write) text += "; warning: anyone may create files in it";
      return text;
    case PathKind::kFile:
      if (use == Use::kDirectory) return text + "a file, not a directory";
      text += "a file";
      if (place.state.other_names) text += " with another name besides (a hard link)";
      if (use == Use::kRead) return text;
      return text + (writable ? " that may be written" : " that may not be written");
  }
  return text;
}

bool IsMissing(const FoundPath& place) { return place.error == 0 && place.state.kind == PathKind::kMissing; }

// A file of the run where the run finds it, as its description says.
FoundPath FindFile(Host& host, const RunFile& file) { return FindPath(host, file.path, file.link, file.origin); }

// What the run's open of the file, found at the place, would meet, as the
// host foretells it (the lock's hold where the file has no channel mode);
// the place's own error where it cannot be reached.
Forecast Foretold(Host& host, const FoundPath& place, const RunFile& file) {
  if (place.error != 0) return {place.error, {}, {}};
  if (!file.mode) return host.ForecastLock(place.host_path);
  return host.ForecastOpen(place.host_path, AccessFor(*file.mode), file.link);
}

// What a run would do with a file it opens for writing, where the place's
// own line does not tell it: "; a run makes it" for a missing one, or why
// it cannot make it, or open (verb) one that is there, or how it opens it.
std::string WritingNote(const FoundPath& place, const Forecast& forecast, std::string_view verb) {
  if (place.error != 0) return "";
  std::string note;
  if (IsMissing(place)) {
    note = forecast.error == 0 ? "; a run makes it" : "; a run cannot make it";
  } else if (forecast.error != 0 && (place.state.writable || !forecast.reason.empty())) {
    note.append("; a run cannot ").append(verb).append(" it");
  }
  if (!forecast.reason.empty()) note.append(forecast.error != 0 ? ": " : "; ").append(forecast.reason);
  return note;
}

void AddLine(std::string& report, std::string_view line) { report.append(line).append("\n"); }

// ---- The drives -------------------------------------------------------------

// The drives the host maps by its settings, each with the directory it
// maps, and the current directory, in which the run starts.
void DescribeDrives(Host& host, std::string& report) {
  const std::vector<DriveSetting> drives = host.DriveSettings();
  AddLine(report, "");
  if (!drives.empty()) AddLine(report, "Drives:");
  for (const DriveSetting& drive : drives) {
    std::string line = "  ";
    line.append(1, drive.letter).append(": ").append(drive.name);
    if (!drive.given) {
      line += " is not set: the host's root ";
    } else if (drive.value.empty()) {
      line += " is empty: the drive is not mapped";
    } else {
      line.append("=").append(Printable(drive.value, false)).append(" ");
    }
    if (!drive.root.empty()) line += Described(FindHostPath(host, drive.root, FinalLink::kFollowed), Use::kDirectory);
    AddLine(report, line);
  }
  AddLine(report, "Current directory: " + Printable(host.CurrentDosDirectory(), false));
}

// ---- The configuration ------------------------------------------------------

// The line's label: a sysop name with its number.
std::string LineLabel(const ConfigLine& entry, int line) {
  std::string label(entry.label);
  if (entry.item == ConfigItem::kSysopName) label.append(" ").append(std::to_string(SysopNumberAt(line)));
  return label;
}

std::string Colours(const Settings& settings) {
  constexpr std::string_view kLabels[] = {"header ", ", entries ", ", footer "};
  constexpr std::string_view kNames[] = {"red", "green", "yellow", "blue", "magenta", "cyan", "white"};
  std::string text;
  for (std::size_t i = 0; i < settings.colour_codes.size(); ++i) {
    const std::string& code = settings.colour_codes[i];
    text.append(kLabels[i]).append(code).append(" ").append(kNames[static_cast<std::size_t>(code[1] - '1')]);
  }
  return text;
}

std::string DirectoryShown(Run& run, std::string_view directory) {
  const FoundPath place = FindPath(run.host, directory, FinalLink::kFollowed, DirectoryOrigin(run.settings));
  return Quoted(directory) + " " + Described(place, Use::kDirectory);
}

// The value the run took from a line it read and accepted.
std::string ValueTaken(Run& run, ConfigItem item, int line) {
  const Settings& settings = run.settings;
  switch (item) {
    case ConfigItem::kSysopCount:
      return std::to_string(settings.sysop_count);
    case ConfigItem::kSysopName:
      return Quoted(settings.sysop_names[static_cast<std::size_t>(SysopNumberAt(line) - 1)]);
    case ConfigItem::kBbsDirectory:
      return DirectoryShown(run, settings.bbs_directory) + (run.drop_paths.empty() ? "" : " (not used with /DROP=)");
    case ConfigItem::kOutputDirectory:
      return DirectoryShown(run, settings.output_directory);
    case ConfigItem::kSystemName:
      return Quoted(settings.system_name);
    case ConfigItem::kColours:
      return Colours(settings);
    case ConfigItem::kListLength:
      break;
  }
  return TrimLeft(NumberText(settings.list_length));
}

// A line as written; the first one without a byte-order mark before it,
// which is named.
std::string AsWritten(std::string_view text, int line) {
  if (line == 1 && text.starts_with(kUtf8ByteOrderMark)) {
    return Quoted(text.substr(kUtf8ByteOrderMark.size())) + " as written, after a UTF-8 byte-order mark";
  }
  return Quoted(text) + " as written";
}

// How the file's bytes were taken, where it has bytes beyond ASCII.
std::string EncodingLine(Run& run) {
  if (run.settings.utf8) {
    return "  saved in UTF-8: names and the system name taken in code page 437, directories found by their UTF-8 "
           "names";
  }
  for (const std::string& line : run.config_lines) {
    if (HasBytesBeyondAscii(line)) return "  not UTF-8: read byte for byte, in code page 437";
  }
  return "";
}

// The line the run stopped at: as written, or that it is missing.
std::string StoppedLine(const Run& run, int line) {
  const std::vector<std::string>& lines = run.config_lines;
  if (static_cast<int>(lines.size()) == line) return AsWritten(lines.back(), line);
  std::string text = "missing: the file ends before it";
  // A file whose lines end in LF alone is all one line.
  if (!lines.empty() && lines.back().find('\n') != std::string::npos) {
    text.append(" (line ").append(std::to_string(line - 1));
    text.append(" holds line feeds: the lines must end in CR LF)");
  }
  return text;
}

Outcome CheckConfiguration(Run& run, std::string& report) {
  const RunFile configuration = ConfigurationFile();
  FoundPath file = FindFile(run.host, configuration);
  AddLine(report, "");
  AddLine(report, "Configuration " + Quoted(configuration.path) + " " + Described(file, Use::kRead));
  Outcome outcome;
  try {
    OpenConfiguration(run);
    ReadConfiguration(run);
  } catch (const Refusal& refusal) {
    outcome = Refused("the configuration", refusal);
  } catch (const NumberedError& error) {
    outcome = Stopped("the configuration", error.number, run.run_stage);
  }
  DiscardChannel(run.channels, kFileChannel);
  if (outcome.kind == Outcome::kStopped && run.config_line == 0 && file.error == 0 &&
      file.state.kind == PathKind::kFile) {
    AddLine(report, "  cannot be read: error " + std::to_string(outcome.exit_code) + ", " +
                        std::string(ErrorTextFor(outcome.exit_code)));
  }
  for (int line = 1; line <= run.config_line; ++line) {
    const ConfigLine& entry = ConfigLineAt(line, run.settings.sysop_count);
    bool stopped_here = outcome.kind != Outcome::kPending && line == run.config_line;
    std::string value = stopped_here ? StoppedLine(run, line) : ValueTaken(run, entry.item, line);
    if (line == 1 && !stopped_here) value += " (" + AsWritten(run.config_lines.front(), 1) + ")";
    AddLine(report, "  line " + std::to_string(line) + ", " + LineLabel(entry, line) + ": " + value);
  }
  if (outcome.kind == Outcome::kPending) {
    if (std::string encoding = EncodingLine(run); !encoding.empty()) AddLine(report, encoding);
  }
  return outcome;
}

// ---- The caller ---------------------------------------------------------------

// The host BBS's record of the mode, and its directory, in which a run
// makes it when it is missing; nothing when a drop file is the source.
struct RecordPlaces {
  std::string path;
  FoundPath record;
  Forecast forecast;
};

RecordPlaces LookAtRecord(Run& run, SourceMode mode) {
  RecordPlaces places;
  if (!run.drop_paths.empty()) return places;
  const RunFile record = HostRecordFile(run, mode);
  places.path = record.path;
  places.record = FindFile(run.host, record);
  places.forecast = Foretold(run.host, places.record, record);
  return places;
}

// Where the run takes the caller from, and what stands there.
std::string SourceLine(Run& run, SourceMode mode, const RecordPlaces& places) {
  if (run.drop_paths.size() > 1) return "Caller: /DROP= is given " + std::to_string(run.drop_paths.size()) + " times";
  if (run.drop_paths.empty()) {
    return "Caller: the " + std::string(RecordFileName(mode)) + " record " + Quoted(places.path) + " " +
           Described(places.record, Use::kRead) + WritingNote(places.record, places.forecast, "open");
  }
  const std::string& path = run.drop_paths.front();
  const DropFormat* format = FindDropFormat(PathFileName(path));
  std::string kind =
      format != nullptr ? "the " + DropFormatName(*format) + " drop file " : "a drop file of no known kind ";
  const FoundPath drop = FindFile(run.host, DropFile(path));
  std::string line = "Caller: " + kind + Quoted(path) + " " + Described(drop, Use::kRead);
  // A drop file another node left long ago shows by its age.
  if (drop.error == 0 && drop.state.kind == PathKind::kFile && drop.state.dated) {
    line.append(", written ").append(DateText(drop.state.modified)).append(" ").append(TimeText(drop.state.modified));
  }
  return line;
}

Outcome CheckCaller(Run& run, SourceMode mode, std::string& report) {
  const RecordPlaces places = LookAtRecord(run, mode);
  AddLine(report, "");
  AddLine(report, SourceLine(run, mode, places));
  Outcome outcome;
  try {
    ReadLastCaller(run);
  } catch (const Refusal& refusal) {
    outcome = Refused("the caller", refusal);
    // Where the run got as far as the caller's file, it found no name there.
    if (run.caller_file_read) {
      const std::string& name = run.name_as_read;
      AddLine(report, name.empty() ? "  name: none: the file holds no name"
                                   : "  name: " + NameShown(name) + ", nothing of which is listed");
    }
  } catch (const NumberedError& error) {
    // Read without being made, a missing record raises 53: a run makes it
    // empty, where it may, and finds no name in it.
    int refusal = places.forecast.error;
    if (error.number != kFileNotFound || !run.drop_paths.empty()) {
      outcome = Stopped("the caller", error.number, run.run_stage);
    } else if (refusal != 0) {
      outcome = Stopped("the caller", refusal, run.run_stage);
    } else {
      outcome = Refused("the caller", Refusal{{NoRecordNameMessage(mode)}});
    }
  }
  DiscardChannel(run.channels, kFileChannel);
  if (outcome.kind != Outcome::kPending) return outcome;
  AddLine(report, "  name: " + NameShown(run.name_as_read));
  if (run.caller_name != run.name_as_read) {
    AddLine(report, "  listed as: " + NameShown(run.caller_name) + ", without the control bytes and @-codes");
  }
  return outcome;
}

Outcome CheckSysopTest(const Run& run) {
  const int sysop = SysopNumber(run.settings, run.caller_name);
  if (sysop == 0) return {};
  return Succeeds("A run would greet the sysop (" + Quoted(run.caller_name) + " is sysop name " +
                  std::to_string(sysop) + ") and list nothing.");
}

// ---- The output directory and the error log ----------------------------------

std::string FileLine(std::string_view label, std::string_view name, const FoundPath& place, Use use) {
  std::string line = "  ";
  line.append(label).append(" ").append(Quoted(name)).append(" ").append(Described(place, use));
  return line;
}

// The stored list's entries as the run read them, or why there are none.
void DescribeEntries(const CallerList& list, std::string& report) {
  int entries = list.count - 1;
  if (list.count < 1) {
    AddLine(report, "    no entries, and fewer lines than its header and footer take");
    return;
  }
  if (entries == 0) {
    AddLine(report, "    no entries");
    return;
  }
  AddLine(report, "    " + std::to_string(entries) + (entries == 1 ? " entry" : " entries") + ", newest first:");
  for (int slot = 2; slot <= list.count; ++slot) {
    AddLine(report, "    " + Quoted(list.slots[static_cast<std::size_t>(slot)]));
  }
}

// A warning where the host says the board's group may write a bulletin
// but not open the node lock there.
void WarnOfTheGroup(Host& host, const FoundPath& lock,
                    std::initializer_list<std::pair<std::string_view, const FoundPath*>> bulletins,
                    std::string& report) {
  if (lock.error != 0) return;
  for (const auto& [name, place] : bulletins) {
    if (place->error != 0 || !host.GroupStopsAtLock(lock.host_path, place->host_path)) continue;
    AddLine(report, "  warning: the board's group may write " + std::string(name) + " but cannot open " +
                        std::string(kLockFileName) + ": a node run as another user of the group stops at the lock");
    return;
  }
}

// What the run does once the caller has passed the sysop test: its steps in
// the output directory (run/output_steps.h), each in turn.
Outcome CheckOutputDirectory(Run& run, bool caller_passed, std::string& report) {
  Host& host = run.host;
  const std::string& directory = run.settings.output_directory;
  const ModeProfile& profile = run.profile;
  const RunFile lock_file = NodeLockFile(run);
  const RunFile plain_file = PlainBulletinFile(run);
  const RunFile colour_file = ColourBulletinFile(run);
  FoundPath lock = FindFile(host, lock_file);
  FoundPath plain = FindFile(host, plain_file);
  FoundPath colour = FindFile(host, colour_file);
  const Forecast lock_forecast = Foretold(host, lock, lock_file);
  const Forecast plain_forecast = Foretold(host, plain, plain_file);
  const Forecast colour_forecast = Foretold(host, colour, colour_file);

  const int stage_before_store = run.run_stage;
  bool first_run = false;
  int store_error = 0;
  try {
    LoadCallerList(run);
  } catch (const NumberedError& error) {
    first_run = IsFirstRun(run, error.number);
    if (!first_run) store_error = error.number;
  }
  DiscardChannel(run.channels, kFileChannel);
  const int stage_after_store = run.run_stage;

  AddLine(report, "");
  AddLine(report, "Output directory " + Quoted(directory) + ":");
  AddLine(report,
          FileLine("node lock", kLockFileName, lock, Use::kWrite) + WritingNote(lock, lock_forecast, "open"));
  std::string store = FileLine("stored list, the plain bulletin", profile.plain_bulletin, plain, Use::kWrite);
  std::string plain_note = WritingNote(plain, plain_forecast, "replace");
  if (first_run) plain_note = "; a first run starts a new list" + (plain_forecast.error != 0 ? plain_note : "");
  AddLine(report, store + plain_note);
  if (run.list_was_held) {
    AddLine(report, "    read from " + Quoted(HeldListName(run)) + " beside it, the newest list, which it did not take");
  } else if (run.held_list_refused) {
    AddLine(report, "    " + Quoted(HeldListName(run)) + " beside it is not one a run may trust: it is passed over");
  }
  if (store_error != 0) {
    // What keeps the place itself out of reach is told already.
    if (plain.error == 0) {
      AddLine(report, "    cannot be read: error " + std::to_string(store_error) + ", " +
                          std::string(ErrorTextFor(store_error)));
    }
  } else if (!first_run) {
    DescribeEntries(run.list, report);
  }
  AddLine(report, FileLine("colour bulletin", profile.colour_bulletin, colour, Use::kWrite) +
                      WritingNote(colour, colour_forecast, "replace"));
  WarnOfTheGroup(host, lock, {{profile.plain_bulletin, &plain}, {profile.colour_bulletin, &colour}}, report);

  Outcome outcome;
  if (!caller_passed) return outcome;
  // The steps as the run takes them; the store read above, where it is
  // read among them, changes the stage a stop is reported at.
  int stage = stage_before_store;
  bool plain_placed = false;
  for (const OutputStepEntry& entry : kOutputSteps) {
    if (first_run && entry.needs_stored_list) continue;
    switch (entry.step) {
      case OutputStep::kLock:
        if (lock_forecast.error != 0) return Stopped("the node lock", lock_forecast.error, stage);
        break;
      case OutputStep::kStore:
        stage = stage_after_store;
        if (store_error != 0) return Stopped("the stored list", store_error, stage);
        break;
      case OutputStep::kRepeat:
        if (IsPreviousCaller(run.list, run.caller_name)) {
          return Succeeds("A run would refuse a repeat (" + Quoted(run.caller_name) +
                          " is in the newest entry) and list nothing.");
        }
        break;
      case OutputStep::kNewEntry:
        break;
      case OutputStep::kPlainBulletin:
        // One refused only at its rename holds the new list beside it.
        if (plain_forecast.error != 0 && !plain_forecast.at_rename) {
          return Stopped("the plain bulletin", plain_forecast.error, stage);
        }
        plain_placed = true;
        break;
      case OutputStep::kColourBulletin:
        if (colour_forecast.error != 0) {
          return Stopped(plain_placed ? "the colour bulletin (the call already stored in the plain bulletin)"
                                      : "the colour bulletin",
                         colour_forecast.error, stage);
        }
        break;
    }
  }
  std::string caller = Quoted(run.caller_name);
  if (plain_forecast.error != 0) {
    // The notice is logged where the trap would log an error.
    Outcome held = Succeeds("A run would keep the new list with " + caller + " beside the plain bulletin, as " +
                            Quoted(HeldListName(run)) + ", write the colour bulletin");
    held.logs_notice = true;
    held.lines.push_back(HeldNotice(run));
    return held;
  }
  if (first_run) return Succeeds("A run would start a new list with " + caller + " and write both bulletins.");
  if (run.list.count < 1) {
    return Succeeds("A run would rewrite both bulletins with no entry at all, not even " + caller +
                    ": the stored list is cut short.");
  }
  const int shown = EntriesShown(run);
  return Succeeds("A run would list " + caller + " at the top of " + std::to_string(shown) +
                  (shown == 1 ? " entry" : " entries") + " and rewrite both bulletins.");
}

// The error log and whether a run could open it, as the host foretells it:
// a log with another name is refused like a link; one that may not be made
// in the root may be appended elsewhere.
LogPlace DescribeErrorLog(Run& run, std::string& report) {
  const RunFile log_file = ErrorLogFile();
  FoundPath log = FindFile(run.host, log_file);
  const Forecast forecast = Foretold(run.host, log, log_file);
  LogPlace where{forecast.error, {}};
  std::string line = "Error log " + Quoted(kErrorLogPath) + " " + Described(log, Use::kWrite);
  if (forecast.error == 0 && log.error == 0 && forecast.full_path != log.host_path) {
    where.shown_path = run.host.ShownPath(forecast.full_path);
    line += "; the root may not be written: a run appends it in the current directory instead, " +
            Printable(where.shown_path, false);
  } else if (forecast.error != 0) {
    if (!forecast.reason.empty()) line.append("; ").append(forecast.reason);
    line += "; a run that stops with an error shows only a short report instead";
  } else if (IsMissing(log)) {
    line += "; a run that stops with an error makes it";
  }
  AddLine(report, "");
  AddLine(report, line);
  return where;
}

// ---- The report -------------------------------------------------------------

[[noreturn]] void CheckRun(Host& host, const std::vector<std::string>& arguments) {
  Run run(host);
  run.checking = true;
  run.channels.read_only = true;
  run.command_line = CaptureCommandLine(TakeDropArguments(arguments, run.drop_paths));
  std::string report(kTitle);
  DescribeDrives(host, report);
  // The steps as the run takes them, up to the first that would end it.
  Outcome outcome;
  bool caller_looked_at = false;
  for (const RunStepEntry& entry : kRunSteps) {
    if (outcome.kind != Outcome::kPending) break;
    switch (entry.step) {
      case RunStep::kConfiguration:
        outcome = CheckConfiguration(run, report);
        break;
      case RunStep::kCaller: {
        const SourceMode mode = ChooseSourceMode(run.command_line);
        run.profile = ProfileFor(mode);
        outcome = CheckCaller(run, mode, report);
        caller_looked_at = true;
        break;
      }
      case RunStep::kSysopTest:
        outcome = CheckSysopTest(run);
        break;
    }
  }
  // With the configuration read, the output directory is told even where
  // the caller ends the run; its steps are walked only where it does not.
  if (caller_looked_at) {
    Outcome rest = CheckOutputDirectory(run, outcome.kind == Outcome::kPending, report);
    if (outcome.kind == Outcome::kPending) outcome = rest;
  }
  const LogPlace log = DescribeErrorLog(run, report);
  if (outcome.kind == Outcome::kStopped) outcome = AsTheTrapReports(std::move(outcome), log);
  if (outcome.logs_notice) outcome.summary += LoggingTold(log) + ", and show:";
  AddLine(report, "");
  AddLine(report, outcome.summary);
  for (const std::string& line : outcome.lines) AddLine(report, "  " + Printable(line, false));
  try {
    host.WriteOutput(WithHostLineEnds(report));
  } catch (const NumberedError&) {
    EndProcess(host, kUnwrittenCode);
  }
  EndProcess(host, outcome.exit_code);
}

}  // namespace

namespace {

// --check, however a sysop may spell it: a misspelt dry run must not run
// for real. "--", "-" or "/", then "check" in any letter case.
bool IsCheckArgument(std::string_view argument) {
  for (std::string_view mark : {"--", "-", "/"}) {
    if (argument.starts_with(mark)) {
      return UpperCase(argument.substr(mark.size())) == UpperCase(kCheckArgument.substr(2));
    }
  }
  return false;
}

}  // namespace

void AnswerCheck(Host& host, const std::vector<std::string>& arguments) {
  if (std::none_of(arguments.begin(), arguments.end(), IsCheckArgument)) return;
  std::vector<std::string> rest;
  for (const std::string& argument : arguments) {
    if (!IsCheckArgument(argument)) rest.push_back(argument);
  }
  CheckRun(host, rest);
}

}  // namespace vortella
