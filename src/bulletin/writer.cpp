#include "bulletin/writer.h"

#include <array>

#include "bulletin/output_files.h"
#include "bulletin/store.h"
#include "record/error_log.h"
#include "record/record.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kResetSequence = "\x1b[0m";
// The colour bulletin is tried only this long: its failure costs no call
// (the store is put in place before it), and a node waiting for the lock
// must not pay for a board showing it; it catches up at the next run that
// records a call.
constexpr int kColourTryMilliseconds = 500;

std::string ColourSequence(std::string_view code) {
  std::string sequence = "\x1b[1;";
  sequence.append(code).append("m");
  return sequence;
}

void WriteHeaderText(Run& run, int channel) {
  WriteText(run.channels, channel, "Ver 4.0  Last");
  WriteNumber(run.channels, channel, run.settings.list_length);
  WriteText(run.channels, channel, "CALLERS on ");
  WriteText(run.channels, channel, run.settings.system_name);
  EndLine(run.channels, channel);
}

void WriteBlankLine(Run& run, int channel) {
  WriteText(run.channels, channel, " ");
  EndLine(run.channels, channel);
}

// The colour sequences of the header, the entries and the footer.
using ColourSequences = std::array<std::string, 3>;

// The header, the blank line, the shown entries and the footer, each entry
// line and the footer started by the colour sequence when there is one (the
// colour bulletin's three codes, or none for the plain bulletin).
void WriteBulletin(Run& run, int channel, const ColourSequences* colours) {
  Channels& channels = run.channels;
  WriteText(channels, channel, kFormFeed);
  if (colours != nullptr) WriteText(channels, channel, (*colours)[0]);
  WriteHeaderText(run, channel);
  WriteBlankLine(run, channel);

  if (colours != nullptr) WriteText(channels, channel, (*colours)[1]);
  const int shown = EntriesShown(run);
  for (int i = 1; i <= shown; ++i) {
    WriteText(channels, channel, run.list.slots[static_cast<std::size_t>(i)]);
    EndLine(channels, channel);
  }

  WriteText(channels, channel, "\r");
  if (colours != nullptr) WriteText(channels, channel, (*colours)[2]);
  WriteText(channels, channel, run.profile.footer_text);
  if (colours != nullptr) WriteText(channels, channel, kResetSequence);
  EndLine(channels, channel);
}

}  // namespace

int EntriesShown(const Run& run) {
  int shown = 0;
  while (shown < run.list.count && static_cast<float>(shown + 1) <= run.settings.list_length) ++shown;
  return shown;
}

void WritePlainBulletin(Run& run) {
  OpenChannel(run.channels, kPlainBulletinChannel, PlainBulletinFile(run));
  WriteBulletin(run, kPlainBulletinChannel, nullptr);
  const RunFile held = HeldListFile(run);
  if (CloseChannelOrHold(run.channels, kPlainBulletinChannel, held.path, run.list_was_held, held.origin) ==
      Placement::kHeld) {
    LogNotice(run, HeldNotice(run));
  }
}

void WriteColourBulletin(Run& run) {
  const Settings& settings = run.settings;
  run.host.ShortenWaits(kColourTryMilliseconds);
  const ColourSequences colours = {ColourSequence(settings.colour_codes[0]), ColourSequence(settings.colour_codes[1]),
                                   ColourSequence(settings.colour_codes[2])};
  OpenChannel(run.channels, kFileChannel, ColourBulletinFile(run));
  WriteBulletin(run, kFileChannel, &colours);
  CloseChannel(run.channels, kFileChannel);
}

}  // namespace vortella
