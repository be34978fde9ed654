// The files of the output directory that the run opens or holds, each
// described once (RunFile): the steps that open them (store.h, writer.h)
// and --check's forecast of those opens take them from here.
#pragma once

#include <string>
#include <string_view>

#include "text/channels.h"

namespace vortella {

struct Run;

// The node lock, in the output directory beside the list it guards.
inline constexpr std::string_view kLockFileName = "VORTELLA.LCK";

// The node lock, held by the host, never through a link in its place.
RunFile NodeLockFile(const Run& run);
// The stored list, the plain bulletin read.
RunFile StoredListFile(const Run& run);
// The plain bulletin written beside the store and put in its place.
RunFile PlainBulletinFile(const Run& run);
// The colour bulletin written and put in its place.
RunFile ColourBulletinFile(const Run& run);
// The list a run keeps beside the plain bulletin when the bulletin cannot
// be replaced (a board holds it open for a caller reading it): the newest
// list while it is there. The next run reads the store from it and puts its
// own list in the bulletin's place by way of it.
std::string HeldListName(const Run& run);
RunFile HeldListFile(const Run& run);

}  // namespace vortella
