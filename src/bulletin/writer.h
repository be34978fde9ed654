// Both bulletins: plain text (also the store) and ANSI colour.
#pragma once

namespace vortella {

struct Run;

// Echoes the new entry, writes both bulletins and finishes the run.
[[noreturn]] void WriteBulletins(Run& run);

}  // namespace vortella
