// The host contract's table of cases, and the one runner of a case that
// every host's fixture shares.
#include "platform/host_contract.h"

#include <cstdio>
#include <utility>

#include "platform/numbered_error.h"

namespace vortella::contract {
namespace {

// These makers set the fields that a case is about and leave the others at their defaults. RunCase
// compares the read bytes, the state or the resolved path when neither the case nor the host has
// an error number.
Outcome Raises(int number) { return {.error = number}; }
// Without a listing, after stays unset and RunCase expects the directory as it was planted.
// Appending needs both parts: append_keeps_the_old_bytes reads "OLD" and then leaves "OLDNEW".
Outcome Reads(std::string bytes, std::optional<Listing> after = {}) {
  return {.read = std::move(bytes), .after = std::move(after)};
}
Outcome Leaves(Listing after) { return {.after = std::move(after)}; }
Outcome Stands(PathKind kind, bool writable, bool other_names = false) {
  return {.kind = kind, .writable = writable, .other_names = other_names};
}
Outcome ResolvesTo(std::string name) { return {.resolved = std::move(name)}; }

const Plant kList{Planted::kFile, "LIST.DAT", "OLD"};
const Plant kReadOnlyList{Planted::kReadOnlyFile, "LIST.DAT", "OLD"};
// In kClosedDirectory this comes first, then the file inside it, and the plant that closes the
// directory last, because a closed directory would no longer take the file.
const Plant kSubdirectory{Planted::kDirectory, "SUB"};
// What is not the program's own, and a link and a second name that lead to it.
const Plant kSecret{Planted::kFile, "SECRET.DAT", "SECRET"};
const Plant kLink{Planted::kLink, "LINK.DAT", "SECRET.DAT"};
// Neither the file nor its directory exists, yet an open that follows the link is expected to
// raise kPathFileAccessError, not a not-found number, and a query that follows it gives kOther,
// not kMissing.
const Plant kLinkToNowhere{Planted::kLink, "LINK.DAT", "NODIR\\NONE.DAT"};
// The cases list kSecret before this one, since a hard link can be made only to a file that
// exists.
const Plant kSecondName{Planted::kHardLink, "HARD.DAT", "SECRET.DAT"};
// A directory no file may be made in, holding one that may be written.
const std::vector<Plant> kClosedDirectory{kSubdirectory, {Planted::kFile, "SUB\\LIST.DAT", "OLD"},
                                          {Planted::kReadOnlyDirectory, "SUB"}};

// Why the POSIX host's ResolvePath gives a path as written: callers meet
// the same number all the same, at the open or the look that follows.
constexpr const char* kAsWritten =
    "it asks the system nothing, so a directory of any size costs nothing; the open or the look raises the number";

constexpr FileAccess kInput = FileAccess::kInput;
constexpr FileAccess kReplace = FileAccess::kReplace;
constexpr FileAccess kAppend = FileAccess::kAppend;
constexpr FileAccess kRecord = FileAccess::kRecord;
constexpr FinalLink kFollowed = FinalLink::kFollowed;

// A row holds the case's name, its plants in the order they are made, the step, the path inside
// the fixture's directory, the access, the link rule, the expected outcome and, where a host
// differs, its exceptions with the reason. Empty braces for the link rule mean that a final link
// is refused. An empty outcome, as for the two discards, means no error and a directory left as
// planted.
std::vector<Case> MakeCases() {
  // Three hundred letters are more than the 255 that common file systems allow in one name.
  const std::string too_long(300, 'L');
  return {
      // Reading an existing file.
      {"input_reads_the_file", {kList}, Step::kRead, "LIST.DAT", kInput, {}, Reads("OLD")},
      {"input_of_a_missing_name", {}, Step::kRead, "LIST.DAT", kInput, {}, Raises(kFileNotFound)},
      {"input_in_a_missing_directory", {}, Step::kRead, "NODIR\\LIST.DAT", kInput, {}, Raises(kPathNotFound)},
      {"input_of_a_directory", {kSubdirectory}, Step::kRead, "SUB", kInput, {}, Raises(kPathFileAccessError)},
      {"input_of_a_read_only_file", {kReadOnlyList}, Step::kRead, "LIST.DAT", kInput, {}, Reads("OLD")},

      // Replacing: the target keeps its old bytes until the close, and no
      // stand-in is left beside it either way.
      {"replace_puts_the_new_bytes_in_place", {kList}, Step::kReplace, "LIST.DAT", kReplace, {},
       Leaves({{"LIST.DAT", kNewBytes}})},
      {"replace_makes_a_missing_file", {}, Step::kReplace, "LIST.DAT", kReplace, {}, Leaves({{"LIST.DAT", kNewBytes}})},
      {"replace_through_the_held_name", {kList, {Planted::kFile, kHeldName, "EARLIER"}}, Step::kReplaceThroughHeld,
       "LIST.DAT", kReplace, {}, Leaves({{"LIST.DAT", kNewBytes}})},
      {"discard_keeps_the_old_bytes", {kList}, Step::kDiscard, "LIST.DAT", kReplace, {}, {}},
      {"discard_of_a_missing_file_leaves_nothing", {}, Step::kDiscard, "LIST.DAT", kReplace, {}, {}},
      {"replace_of_a_read_only_file", {kReadOnlyList}, Step::kReplace, "LIST.DAT", kReplace, {},
       Raises(kPathFileAccessError)},
      {"replace_of_a_directory", {kSubdirectory}, Step::kReplace, "SUB", kReplace, {}, Raises(kPathFileAccessError)},
      {"replace_in_a_missing_directory", {}, Step::kReplace, "NODIR\\LIST.DAT", kReplace, {}, Raises(kPathNotFound)},
      {"replace_in_a_closed_directory", kClosedDirectory, Step::kReplace, "SUB\\LIST.DAT", kReplace, {},
       Raises(kPathFileAccessError)},

      // Appending: read from the start, written where the file is set, old
      // bytes kept.
      {"append_keeps_the_old_bytes", {kList}, Step::kReadAndAppend, "LIST.DAT", kAppend, {},
       Reads("OLD", Listing{{"LIST.DAT", "OLDNEW"}})},
      {"append_makes_a_missing_file", {}, Step::kReadAndAppend, "LIST.DAT", kAppend, {},
       Reads("", Listing{{"LIST.DAT", kNewBytes}})},
      {"append_to_a_read_only_file", {kReadOnlyList}, Step::kReadAndAppend, "LIST.DAT", kAppend, {},
       Raises(kPathFileAccessError)},
      {"append_to_a_directory", {kSubdirectory}, Step::kReadAndAppend, "SUB", kAppend, {}, Raises(kPathFileAccessError)},
      {"append_in_a_missing_directory", {}, Step::kReadAndAppend, "NODIR\\LIST.DAT", kAppend, {},
       Raises(kPathNotFound)},
      {"append_in_a_closed_directory", kClosedDirectory, Step::kReadAndAppend, "SUB\\NEW.LOG", kAppend, {},
       Raises(kPathFileAccessError)},

      // A record: read from its start, made empty where it is missing.
      {"record_reads_the_file", {kList}, Step::kRead, "LIST.DAT", kRecord, {}, Reads("OLD")},
      {"record_makes_a_missing_file", {}, Step::kRead, "LIST.DAT", kRecord, {}, Reads("", Listing{{"LIST.DAT", ""}})},
      {"record_of_a_read_only_file", {kReadOnlyList}, Step::kRead, "LIST.DAT", kRecord, {}, Reads("OLD")},
      {"record_of_a_directory", {kSubdirectory}, Step::kRead, "SUB", kRecord, {}, Raises(kPathFileAccessError)},
      {"record_in_a_missing_directory", {}, Step::kRead, "NODIR\\LIST.DAT", kRecord, {}, Raises(kPathNotFound)},
      {"record_in_a_closed_directory", kClosedDirectory, Step::kRead, "SUB\\NEW.DAT", kRecord, {},
       Raises(kPathFileAccessError)},

      // A symbolic link is refused unless the open may follow it; what it
      // leads to is never written.
      {"input_refuses_a_link", {kSecret, kLink}, Step::kRead, "LINK.DAT", kInput, {}, Raises(kPathFileAccessError)},
      {"input_follows_a_link_where_asked", {kSecret, kLink}, Step::kRead, "LINK.DAT", kInput, kFollowed,
       Reads("SECRET")},
      {"input_of_a_link_to_nowhere", {kLinkToNowhere}, Step::kRead, "LINK.DAT", kInput, kFollowed,
       Raises(kPathFileAccessError)},
      {"replace_refuses_a_link", {kSecret, kLink}, Step::kReplace, "LINK.DAT", kReplace, {},
       Raises(kPathFileAccessError)},
      {"append_refuses_a_link", {kSecret, kLink}, Step::kReadAndAppend, "LINK.DAT", kAppend, {},
       Raises(kPathFileAccessError)},
      {"record_refuses_a_link", {kSecret, kLink}, Step::kRead, "LINK.DAT", kRecord, {}, Raises(kPathFileAccessError)},

      // A second name of another file (a hard link) may be anyone's file:
      // refused where the file must be the program's own.
      {"input_refuses_a_second_name", {kSecret, kSecondName}, Step::kRead, "HARD.DAT", kInput, {},
       Raises(kPathFileAccessError)},
      {"input_follows_a_second_name_where_asked", {kSecret, kSecondName}, Step::kRead, "HARD.DAT", kInput, kFollowed,
       Reads("SECRET")},
      {"append_refuses_a_second_name", {kSecret, kSecondName}, Step::kReadAndAppend, "HARD.DAT", kAppend, {},
       Raises(kPathFileAccessError)},
      {"record_of_a_second_name",
       {kSecret, kSecondName},
       Step::kRead,
       "HARD.DAT",
       kRecord,
       {},
       Raises(kPathFileAccessError),
       {{HostKind::kWindows, Reads("SECRET"),
         "refused on Linux only, as the manual says: there it is opened to write as well and anyone may link "
         "anyone's file; Windows opens it only to read"}}},
      {"replace_gives_a_second_name_its_own_file", {kSecret, kSecondName}, Step::kReplace, "HARD.DAT", kReplace, {},
       Leaves({{"HARD.DAT", kNewBytes}, {"SECRET.DAT", "SECRET"}})},

      // What stands at a path.
      {"query_a_file", {kList}, Step::kQuery, "LIST.DAT", {}, {}, Stands(PathKind::kFile, true)},
      {"query_a_read_only_file", {kReadOnlyList}, Step::kQuery, "LIST.DAT", {}, {}, Stands(PathKind::kFile, false)},
      {"query_a_directory", {kSubdirectory}, Step::kQuery, "SUB", {}, {}, Stands(PathKind::kDirectory, true)},
      {"query_a_closed_directory", kClosedDirectory, Step::kQuery, "SUB", {}, {}, Stands(PathKind::kDirectory, false)},
      {"query_a_missing_name", {}, Step::kQuery, "LIST.DAT", {}, {}, Stands(PathKind::kMissing, false)},
      {"query_in_a_missing_directory", {}, Step::kQuery, "NODIR\\LIST.DAT", {}, {}, Raises(kPathNotFound)},
      {"query_a_refused_link", {kSecret, kLink}, Step::kQuery, "LINK.DAT", {}, {}, Stands(PathKind::kOther, false)},
      {"query_a_followed_link", {kSecret, kLink}, Step::kQuery, "LINK.DAT", {}, kFollowed,
       Stands(PathKind::kFile, true)},
      {"query_a_followed_link_to_nowhere", {kLinkToNowhere}, Step::kQuery, "LINK.DAT", {}, kFollowed,
       Stands(PathKind::kOther, false)},
      {"query_a_second_name", {kSecret, kSecondName}, Step::kQuery, "HARD.DAT", {}, {},
       Stands(PathKind::kFile, true, true)},

      // DOS paths onto the host's.
      {"resolve_a_name", {kList}, Step::kResolve, "LIST.DAT", {}, {}, ResolvesTo("LIST.DAT")},
      // The same spelling gives the same text; the opens find a name in
      // other letters (input_in_other_letters).
      {"resolve_a_name_in_other_letters", {kList}, Step::kResolve, "list.dat", {}, {}, ResolvesTo("list.dat")},
      {"input_in_other_letters", {kList}, Step::kRead, "list.dat", kInput, {}, Reads("OLD")},
      // The bulletin keeps the name it has on disk.
      {"replace_in_other_letters", {kList}, Step::kReplace, "list.dat", kReplace, {},
       Leaves({{"LIST.DAT", kNewBytes}})},
      // A host that resolves without asking the disk leaves a missing
      // directory and a name too long to the open (the cases above and
      // below).
      {"resolve_in_a_missing_directory",
       {},
       Step::kResolve,
       "NODIR\\LIST.DAT",
       {},
       {},
       Raises(kPathNotFound),
       {{HostKind::kPosix, ResolvesTo("NODIR\\LIST.DAT"), kAsWritten}}},
      {"resolve_a_name_too_long",
       {},
       Step::kResolve,
       too_long,
       {},
       {},
       Raises(kBadFileName),
       {{HostKind::kPosix, ResolvesTo(too_long), kAsWritten}}},
      {"input_of_a_name_too_long", {}, Step::kRead, too_long, kInput, {}, Raises(kBadFileName)},
      {"resolve_a_name_with_a_nul", {}, Step::kResolve, std::string("A\0B", 3), {}, {}, Raises(kBadFileName)},
  };
}

const char* KindName(PathKind kind) {
  switch (kind) {
    case PathKind::kMissing:
      return "missing";
    case PathKind::kFile:
      return "file";
    case PathKind::kDirectory:
      return "directory";
    case PathKind::kOther:
      return "other";
  }
  return "?";
}

// Makes bytes readable in a mismatch: the three bytes A, NUL, B are shown as "A\x00B". A quote and
// a backslash are escaped too, as \x22 and \x5c, so they cannot be taken for the closing quote or
// for an escape.
std::string Shown(const std::string& bytes) {
  std::string shown = "\"";
  // The bytes are taken as unsigned so that 0x80 and above print as two hex digits; a negative
  // char would be widened to an int and print as eight.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    }
  }
  return shown + "\"";
}

std::string Shown(const Listing& listing) {
  std::string shown = "{";
  for (const auto& [name, bytes] : listing) {
    // A size above 1 means that an entry already follows the opening brace, so a comma is due. The
    // marker of a directory is shown without quotes, which sets it apart from a file's bytes.
    shown += (shown.size() > 1 ? ", " : "") + name + ": " + (bytes == kDirectoryEntry ? bytes : Shown(bytes));
  }
  return shown + "}";
}

// The first exception for the host takes the place of the whole expected outcome; nothing is
// merged from the general one. The result refers into the case, so the case must outlive it.
const Outcome& ExpectedOn(const Case& c, HostKind host) {
  for (const Exception& exception : c.exceptions) {
    if (exception.host == host) return exception.outcome;
  }
  return c.expected;
}

// Reads from where the file is set until a read gives 0 bytes, so a short read in the middle does
// not end it. An empty file gives an empty string.
std::string ReadToEnd(Host& host, HostFile file) {
  std::string bytes;
  char buffer[512];
  while (std::size_t got = host.ReadFile(file, buffer, sizeof buffer)) bytes.append(buffer, got);
  return bytes;
}

// A query and a resolve open no file, so RunCase compares no forecast for them.
bool Opens(Step step) { return step != Step::kQuery && step != Step::kResolve; }

// The number ForecastOpen gives for the case's open: what the open raises.
int Foretold(Fixture& fixture, const Case& c) {
  // FullPath is called inside the try as well, so a number raised there or by ForecastOpen itself
  // counts as the forecast, just as a returned one does. 0 stands for an open that succeeds.
  try {
    return fixture.TheHost().ForecastOpen(fixture.FullPath(c.path), c.access, c.link).error;
  } catch (const NumberedError& error) {
    return error.number;
  }
}

// Asks the host what the case asks: what it gave, its mismatches so far.
Outcome Ask(Fixture& fixture, const Case& c, const Listing& planted, std::vector<std::string>& mismatches) {
  Host& host = fixture.TheHost();
  Outcome got;
  // A NumberedError ends the step where it was raised and becomes the outcome's error. Fields
  // filled before it stay filled, but RunCase does not compare them once there is an error.
  try {
    const std::string full_path = fixture.FullPath(c.path);
    switch (c.step) {
      case Step::kRead:
      case Step::kReadAndAppend: {
        const HostFile file = host.OpenFile(full_path, c.access, c.link);
        got.read = ReadToEnd(host, file);
        if (c.step == Step::kReadAndAppend) {
          // The write lands where the file is set, so the end is set explicitly after the reading.
          // With "OLD" the size is 3, and the new bytes start at offset 3.
          host.SeekFile(file, host.FileSize(file));
          host.WriteFile(file, kNewBytes, std::char_traits<char>::length(kNewBytes));
        }
        host.CloseFile(file);
        break;
      }
      case Step::kReplace:
      case Step::kDiscard:
      case Step::kReplaceThroughHeld: {
        const HostFile file = host.OpenFile(full_path, c.access, c.link);
        host.WriteFile(file, kNewBytes, std::char_traits<char>::length(kNewBytes));
        // Listed after the write and before the close, the one moment at which a host that wrote
        // straight into the target would show it.
        const Listing meanwhile = fixture.List();
        const auto before = planted.find(c.path);
        const auto now = meanwhile.find(c.path);
        if ((before == planted.end()) != (now == meanwhile.end()) || (now != meanwhile.end() && now->second != before->second)) {
          mismatches.push_back("while the replacement is open the directory is " + Shown(meanwhile));
        }
        if (c.step == Step::kReplace) {
          host.CloseFile(file);
        } else if (c.step == Step::kDiscard) {
          host.DiscardFile(file);
        } else {
          // The case plants a file under the held name with "EARLIER" in it and expects LIST.DAT
          // alone afterwards, so the held name must be gone once the replacement is in place.
          host.CloseReplacement(file, fixture.FullPath(kHeldName), true);
        }
        // The commit follows a discard too, and must not bring the discarded bytes into place:
        // RunCase lists the directory after it. A number raised here counts as the step's error.
        host.CommitWrites();
        break;
      }
      case Step::kQuery: {
        const PathState state = host.QueryPath(full_path, c.link);
        got.kind = state.kind;
        got.writable = state.writable;
        got.other_names = state.other_names;
        break;
      }
      case Step::kResolve:
        // This step starts from the DOS spelling, whereas the others hand the host a full path.
        // RunCase compares the answer with the full path of the expected name.
        got.resolved = host.ResolvePath(fixture.DosPath(c.path));
        break;
    }
  } catch (const NumberedError& error) {
    got.error = error.number;
  }
  return got;
}

}  // namespace

const char* HostName(HostKind host) {
  switch (host) {
    case HostKind::kMemory:
      return "memory";
    case HostKind::kPosix:
      return "posix";
    case HostKind::kWindows:
      return "windows";
  }
  return "?";
}

// The table is built at the first call and kept until the program ends, so references to its cases
// stay good between calls.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

// Plants the case, asks for a forecast where the step opens a file, carries out the step, and then
// compares the outcome and the directory with what is expected. It gathers mismatches instead of
// stopping at the first, so one run can report a wrong number and a wrong directory together. A
// verdict with no mismatches and an empty not_run is a pass.
Verdict RunCase(Fixture& fixture, const Case& c) {
  Verdict verdict;
  for (const Plant& plant : c.planted) {
    // Make gives an empty text when the plant was made. Otherwise its text is kept in not_run and
    // the case ends before the host is asked anything, so a plant that could not be made is not
    // counted as a mismatch.
    verdict.not_run = fixture.Make(plant);
    if (!verdict.not_run.empty()) return verdict;
  }
  const Outcome& expected = ExpectedOn(c, fixture.Kind());
  // Taken after the last plant and before the host is asked, this is the baseline for the
  // forecast, for the look at an open replacement and for cases that expect no change.
  const Listing planted = fixture.List();
  std::vector<std::string>& mismatches = verdict.mismatches;
  if (Opens(c.step)) {
    // The forecast is asked while the directory is still as planted, since the step itself may
    // change it. It must give the number the open raises: for input_of_a_missing_name both are
    // kFileNotFound, and for a case that succeeds both are 0.
    const int foretold = Foretold(fixture, c);
    if (foretold != expected.error) {
      mismatches.push_back("foretold " + std::to_string(foretold) + ", not " + std::to_string(expected.error));
    }
    // A forecast must leave no trace. For record_makes_a_missing_file the open creates LIST.DAT,
    // but the forecast before it must not.
    if (fixture.List() != planted) mismatches.push_back("the forecast left " + Shown(fixture.List()));
  }
  const Outcome got = Ask(fixture, c, planted, mismatches);

  if (got.error != expected.error) {
    mismatches.push_back("raised " + std::to_string(got.error) + ", not " + std::to_string(expected.error));
  }
  // With an error on either side there is no complete result to compare, and a difference in the
  // numbers has already been noted above.
  if (got.error == 0 && expected.error == 0) {
    if ((c.step == Step::kRead || c.step == Step::kReadAndAppend) && got.read != expected.read) {
      mismatches.push_back("read " + Shown(got.read) + ", not " + Shown(expected.read));
    }
    if (c.step == Step::kQuery && (got.kind != expected.kind || got.writable != expected.writable ||
                                   got.other_names != expected.other_names)) {
      const auto state = [](const Outcome& o) {
        return std::string(KindName(o.kind)) + (o.writable ? " writable" : " not writable") +
               (o.other_names ? " with other names" : "");
      };
      mismatches.push_back("stands as " + state(got) + ", not " + state(expected));
    }
    // The expected name is relative to the fixture's directory, so it is put through FullPath
    // before it is compared with the host's answer.
    if (c.step == Step::kResolve && got.resolved != fixture.FullPath(expected.resolved)) {
      mismatches.push_back("resolved to " + Shown(got.resolved) + ", not " + Shown(fixture.FullPath(expected.resolved)));
    }
  }
  const Listing after = fixture.List();
  const Listing& expected_after = expected.after ? *expected.after : planted;
  if (after != expected_after) {
    mismatches.push_back("left " + Shown(after) + ", not " + Shown(expected_after));
  }
  return verdict;
}

}  // namespace vortella::contract
