#include "bulletin/writer.h"

#include "bulletin/store.h"
#include "record/endings.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr int kColourChannel = 1;
constexpr int kPlainChannel = 2;
constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kResetSequence = "\x1b[0m";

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

// The entry as the clock reads now, which may be later than slot 1's.
void EchoNewEntry(Run& run) { WriteConsoleLine(run, MakeListEntry(run)); }

}  // namespace

void WriteBulletins(Run& run) {
  const Settings& settings = run.settings;
  const ModeProfile& profile = run.profile;
  Channels& channels = run.channels;
  EchoNewEntry(run);
  OpenChannel(channels, kPlainChannel, ChannelMode::kOutput, JoinText(settings.output_directory, profile.plain_bulletin));
  OpenChannel(channels, kColourChannel, ChannelMode::kOutput,
              JoinText(settings.output_directory, profile.colour_bulletin));

  WriteText(channels, kPlainChannel, kFormFeed);
  WriteHeaderText(run, kPlainChannel);
  WriteText(channels, kColourChannel, kFormFeed);
  WriteText(channels, kColourChannel, ColourSequence(settings.colour_codes[0]));
  WriteHeaderText(run, kColourChannel);
  WriteBlankLine(run, kPlainChannel);
  WriteBlankLine(run, kColourChannel);

  // Entries beyond the list length are not written, and so leave the store.
  WriteText(channels, kColourChannel, ColourSequence(settings.colour_codes[1]));
  for (int i = 1; i <= run.list.count && static_cast<float>(i) <= settings.list_length; ++i) {
    const std::string& entry = run.list.slots[static_cast<std::size_t>(i)];
    WriteText(channels, kPlainChannel, entry);
    EndLine(channels, kPlainChannel);
    WriteText(channels, kColourChannel, entry);
    EndLine(channels, kColourChannel);
  }

  WriteText(channels, kPlainChannel, "\r");
  WriteText(channels, kPlainChannel, profile.footer_text);
  EndLine(channels, kPlainChannel);
  WriteText(channels, kColourChannel, "\r");
  WriteText(channels, kColourChannel, ColourSequence(settings.colour_codes[2]));
  WriteText(channels, kColourChannel, profile.footer_text);
  WriteText(channels, kColourChannel, kResetSequence);
  EndLine(channels, kColourChannel);
  // The store goes into place first: a call it holds survives a colour
  // bulletin that cannot be replaced, and shows there on the next run.
  CloseChannel(channels, kPlainChannel);
  FinishRun(run);
}

}  // namespace vortella
