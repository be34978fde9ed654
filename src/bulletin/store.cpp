#include "bulletin/store.h"

#include "bulletin/output_files.h"
#include "platform/numbered_error.h"
#include "record/endings.h"
#include "record/error_log.h"
#include "record/record.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace vortella {
namespace {

constexpr int kLastSlot = kListSlots - 1;

// Opens the held list on the store's channel when one is there that the
// board may trust as it trusts the store: a regular file with one name,
// not reached through a link, belonging to the account the program runs as
// or to the plain bulletin's owner. Anything else there is passed over and
// never read: whoever planted it cannot put lines into the bulletins.
bool OpenHeldList(Run& run) {
  const RunFile held = HeldListFile(run);
  PathState state;
  try {
    state = run.host.QueryPath(ResolvePathFrom(run.host, held.path, held.origin), held.link);
  } catch (const NumberedError& error) {
    // Past the longest path the host holds, no list can be held there.
    if (error.number != kBadFileName) throw;
  }
  if (state.kind == PathKind::kMissing) return false;
  if (state.kind == PathKind::kFile && !state.other_names) {
    OpenChannel(run.channels, kFileChannel, held);
    if (BelongsToUserOr(run.channels, kFileChannel, StoredListFile(run).path)) return true;
    CloseChannel(run.channels, kFileChannel);
  }
  run.held_list_refused = true;
  if (!run.checking) LogNotice(run, RefusedHeldListNotice(run));
  return false;
}

}  // namespace

std::string HeldNotice(const Run& run) {
  std::string notice = run.profile.plain_bulletin;
  return notice.append(" NOT REPLACED, CALL KEPT IN ").append(HeldListName(run));
}

std::string RefusedHeldListNotice(const Run& run) { return HeldListName(run) + " REFUSED, NOT READ"; }

void LockCallerList(Run& run) {
  const RunFile lock = NodeLockFile(run);
  const RunFile plain = PlainBulletinFile(run);
  std::string full_path;
  try {
    full_path = ResolvePathFrom(run.host, lock.path, lock.origin);
    run.host.HoldLock(full_path, ResolvePathFrom(run.host, plain.path, plain.origin), kNodeWaitSeconds);
  } catch (NumberedError& error) {
    NameInError(error, lock.path, full_path, full_path.empty() ? kDirectoryUnreached : "cannot be locked");
    throw;
  }
}

void LoadCallerList(Run& run) {
  run.list_was_held = OpenHeldList(run);
  if (!run.list_was_held) {
    run.opening_list = true;
    OpenChannel(run.channels, kFileChannel, StoredListFile(run));
    run.opening_list = false;
  }
  run.run_stage = 2;
  CallerList& list = run.list;
  list.count = 1;
  ReadLine(run.channels, kFileChannel);
  ReadLine(run.channels, kFileChannel);
  // A hand-made store longer than the slots is read only as far as they go.
  while (list.count < kLastSlot && !AtEnd(run.channels, kFileChannel)) {
    ++list.count;
    list.slots[static_cast<std::size_t>(list.count)] = ReadLine(run.channels, kFileChannel);
  }
  CloseChannel(run.channels, kFileChannel);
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

void PlaceNewEntry(Run& run) {
  run.list.slots[1] = MakeListEntry(run);
  // The echo is the entry as the clock reads now, which may be later than
  // slot 1's.
  WriteConsoleLine(run, MakeListEntry(run));
}

void StartFirstList(Run& run) {
  run.opening_list = false;
  run.list.count = 1;
  CloseChannel(run.channels, kFileChannel);
}

}  // namespace vortella
