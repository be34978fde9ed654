// The caller list, stored in the plain bulletin of the previous run: two
// header lines, the entries newest first, two footer lines.
//
// A part of the run, with the bulletins (writer.h): it fills and writes the
// record's CallerList, and includes only the record (record/) and the
// floors below.
#pragma once

#include <string>

namespace vortella {

struct Run;

// The notices of a held list: the call kept, or a file there passed over.
std::string HeldNotice(const Run& run);
std::string RefusedHeldListNotice(const Run& run);

// Holds the output directory against the other nodes of the board from
// here until the process ends: the list read now is the one replaced.
void LockCallerList(Run& run);
// Reads the stored list into slots 2 upward, from the held list when one
// this board may trust is there, else from the plain bulletin; 53 when
// there is none yet.
void LoadCallerList(Run& run);
// Date, blank, time, blank, caller name.
std::string MakeListEntry(Run& run);
// Puts the new entry at the top of the list and echoes it on the console.
void PlaceNewEntry(Run& run);
// The list of a first run, which found no store: no stored entry, only the
// new one, which PlaceNewEntry puts there.
void StartFirstList(Run& run);

}  // namespace vortella
