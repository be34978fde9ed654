/*
 * Builds the RunFile descriptions of the output directory's files through one helper, so they
 * share the directory, its origin and the refusal of links, and differ only in name and channel
 * mode.
 */
#include "bulletin/output_files.h"

#include <string_view>

#include "record/record.h"
#include "text/conversions.h"

namespace vortella {
namespace {

// A file of the output directory, found in the directory's form and never
// through a link in its place.
RunFile InOutputDirectory(const Run& run, std::string_view name, std::optional<ChannelMode> mode) {
  const Settings& settings = run.settings;
  return {JoinText(settings.output_directory, name), DirectoryOrigin(settings), FinalLink::kRefused, mode};
}

}  // namespace

// Carries no channel mode, as the lock is held by the host and not opened on a channel.
RunFile NodeLockFile(const Run& run) { return InOutputDirectory(run, kLockFileName, std::nullopt); }

RunFile StoredListFile(const Run& run) { return InOutputDirectory(run, run.profile.plain_bulletin, ChannelMode::kInput); }

RunFile PlainBulletinFile(const Run& run) {
  return InOutputDirectory(run, run.profile.plain_bulletin, ChannelMode::kOutput);
}

RunFile ColourBulletinFile(const Run& run) {
  return InOutputDirectory(run, run.profile.colour_bulletin, ChannelMode::kOutput);
}

// A plain bulletin named VORTELLA.ASC gives ".VORTELLA.ASC.vortella-pending".
std::string HeldListName(const Run& run) {
  std::string name = ".";
  return name.append(run.profile.plain_bulletin).append(".vortella-pending");
}

RunFile HeldListFile(const Run& run) { return InOutputDirectory(run, HeldListName(run), ChannelMode::kInput); }

}  // namespace vortella
