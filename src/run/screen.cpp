/*
 * Writes messages to the host's output, placing and wrapping them only on a display; lines and
 * numbers go through ScreenText and share its wrapping.
 */
#include "run/screen.h"

#include "platform/numbered_error.h"
#include "text/conversions.h"

namespace vortella {

void ClearScreen(Host& host) { host.ClearDisplay(); }

void PlaceCursor(Host& host, CursorPosition position) {
  // Returns before the range check, so off a display even a bad position raises nothing.
  if (!host.OutputIsDisplay()) return;
  ScreenSize size = host.DisplaySize();
  if (position.row < 1 || position.row > size.rows || position.column < 1 || position.column > size.columns) {
    RaiseError(kIllegalFunctionCall);
  }
  host.MoveCursor(position.row, position.column);
}

void ScreenText(Host& host, std::string_view text) {
  if (host.OutputIsDisplay()) {
    // Text that does not fit in the rest of the row starts on a new one.
    int room = host.DisplaySize().columns - host.Cursor().column + 1;
    // With 80 columns and the cursor at 71, room is 10: ten bytes stay, eleven move down. At
    // column 1 a break would gain no room.
    if (host.Cursor().column != 1 && static_cast<int>(text.size()) > room) host.WriteOutput("\r\n");
  }
  host.WriteOutput(text);
}

void ScreenLine(Host& host, std::string_view text) {
  ScreenText(host, text);
  host.WriteOutput("\r\n");
}

// The blank is joined first, so it counts towards the width.
void ScreenNumber(Host& host, float value) { ScreenText(host, NumberText(value) + ' '); }

}  // namespace vortella
