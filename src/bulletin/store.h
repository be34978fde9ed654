// The caller list, stored in the plain bulletin of the previous run: two
// header lines, the entries newest first, two footer lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vortella {

struct Run;

inline constexpr int kListSlots = 55;  // slot 0 unused, slot 1 the new entry
// The node lock, in the output directory beside the list it guards.
inline constexpr std::string_view kLockFileName = "VORTELLA.LCK";

struct CallerList {
  std::array<std::string, kListSlots> slots;
  int count = 0;  // entries from slot 1; below 1 for a damaged store
};

// Holds the output directory against the other nodes of the board from
// here until the process ends: the list read now is the one replaced.
void LockCallerList(Run& run);
// Reads the stored list into slots 2 upward; 53 when there is none yet.
void LoadCallerList(Run& run);
// Date, blank, time, blank, caller name.
std::string MakeListEntry(Run& run);
void PlaceNewEntry(Run& run);
// The list of a first run: the new entry alone.
void StartFirstList(Run& run);

}  // namespace vortella
