// Where text leaves the cursor of a display: the model every host uses to
// follow what it writes to the screen.
#pragma once

#include <string_view>

#include "platform/host.h"

namespace vortella {

// Moves the cursor over the bytes as a terminal does: CR to column 1, LF a
// row down (the bottom row scrolls), a printable byte one column on, with
// the wrap of a full row held back until the next printable byte.
void AdvanceCursor(CursorPosition& cursor, ScreenSize size, std::string_view bytes);

}  // namespace vortella
