#include "bulletin/store.h"

#include "record/record.h"
#include "text/conversions.h"

namespace vortella {
namespace {

constexpr int kStoreChannel = 1;
constexpr int kLastSlot = kListSlots - 1;
// Another node of the board may be rewriting the list; wait this long for it.
constexpr int kLockTimeoutSeconds = 10;

}  // namespace

void LockCallerList(Run& run) {
  const std::string& directory = run.settings.output_directory;
  run.host.HoldLock(run.host.ResolvePath(JoinText(directory, kLockFileName)),
                    run.host.ResolvePath(JoinText(directory, run.profile.plain_bulletin)), kLockTimeoutSeconds);
}

void LoadCallerList(Run& run) {
  std::string path = JoinText(run.settings.output_directory, run.profile.plain_bulletin);
  run.opening_list = true;
  OpenChannel(run.channels, kStoreChannel, ChannelMode::kInput, path);
  run.opening_list = false;
  run.run_stage = 2;
  CallerList& list = run.list;
  list.count = 1;
  ReadLine(run.channels, kStoreChannel);
  ReadLine(run.channels, kStoreChannel);
  // A hand-made store longer than the slots is read only as far as they go.
  while (list.count < kLastSlot && !AtEnd(run.channels, kStoreChannel)) {
    ++list.count;
    list.slots[static_cast<std::size_t>(list.count)] = ReadLine(run.channels, kStoreChannel);
  }
  CloseChannel(run.channels, kStoreChannel);
  list.count -= 2;
}

std::string MakeListEntry(Run& run) {
  std::string entry = DateText(run.host.Now());
  entry += ' ';
  entry += TimeText(run.host.Now());
  entry += ' ';
  entry += run.caller_name;
  return entry;
}

void PlaceNewEntry(Run& run) { run.list.slots[1] = MakeListEntry(run); }

void StartFirstList(Run& run) {
  run.opening_list = false;
  run.list.count = 1;
  run.list.slots[1] = MakeListEntry(run);
  CloseChannel(run.channels, kStoreChannel);
}

}  // namespace vortella
