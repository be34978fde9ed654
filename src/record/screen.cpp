/*
 * Hands each host write to UseConsole as a callback. Placing and wrapping apply only when output
 * is the display.
 */
#include "record/screen.h"

#include "platform/numbered_error.h"
#include "text/conversions.h"

namespace vortella {

void ClearScreen(Run& run) {
  UseConsole(run.channels, [&] { run.host.ClearDisplay(); });
}

void PlaceCursor(Run& run, CursorPosition position) {
  Host& host = run.host;
  // Tested before the range, so redirected output raises no error for a bad position.
  if (!host.OutputIsDisplay() || run.channels.console_failed) return;
  ScreenSize size = host.DisplaySize();
  if (position.row < 1 || position.row > size.rows || position.column < 1 || position.column > size.columns) {
    RaiseError(kIllegalFunctionCall);
  }
  UseConsole(run.channels, [&] { host.MoveCursor(position.row, position.column); });
}

void ScreenText(Run& run, std::string_view text) {
  Host& host = run.host;
  UseConsole(run.channels, [&] {
    if (host.OutputIsDisplay()) {
      // Text that does not fit in the rest of the row starts on a new one.
      int room = host.DisplaySize().columns - host.Cursor().column + 1;
      // With 80 columns and the cursor at 71, room is 10: 10 bytes stay, 11 move down. At column 1
      // a break would gain nothing.
      if (host.Cursor().column != 1 && static_cast<int>(text.size()) > room) host.WriteOutput("\r\n");
    }
    host.WriteOutput(text);
  });
}

void ScreenLine(Run& run, std::string_view text) {
  ScreenText(run, text);
  UseConsole(run.channels, [&] { run.host.WriteOutput("\r\n"); });
}

// The blank counts towards the fit.
void ScreenNumber(Run& run, float value) { ScreenText(run, NumberText(value) + ' '); }

}  // namespace vortella
