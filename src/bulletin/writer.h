// Both bulletins: plain text (also the store) and ANSI colour. Each is a
// step of its own in the run's list of steps (run/output_steps.h), which
// puts them in their order.
#pragma once

namespace vortella {

struct Run;

// How many of the list's entries a bulletin shows: those within the list
// length, to which a fraction adds none. The rest leave the store.
int EntriesShown(const Run& run);
// Writes the plain bulletin, which is the store, and puts it in place; a
// bulletin that cannot take the new list (a board shows it to a caller)
// costs no call: the list is held beside it, logged, and the next run
// reads it.
void WritePlainBulletin(Run& run);
// Writes the colour bulletin and puts it in place. It is tried only a
// short while: every wait for a file from here on is shortened.
void WriteColourBulletin(Run& run);

}  // namespace vortella
