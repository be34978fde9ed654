#include "record/screen.h"

#include <string>

#include "platform/numbered_error.h"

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

namespace {

// Shows the text and then the line end (none: empty) in one write.
void ShowText(Run& run, std::string_view text, std::string_view line_end) {
  Host& host = run.host;
  UseConsole(run.channels, [&] {
    if (host.OutputIsDisplay()) {
      // Text that does not fit in the rest of the row starts on a new one.
      int room = host.DisplaySize().columns - host.Cursor().column + 1;
      if (host.Cursor().column != 1 && static_cast<int>(text.size()) > room) host.WriteOutput("\r\n");
    }
    if (line_end.empty()) {
      host.WriteOutput(text);
      return;
    }
    std::string line;
    line.reserve(text.size() + line_end.size());
    line.append(text).append(line_end);
    host.WriteOutput(line);
  });
}

}  // namespace

void ScreenText(Run& run, std::string_view text) { ShowText(run, text, {}); }

void ScreenLine(Run& run, std::string_view text) { ShowText(run, text, "\r\n"); }

}  // namespace vortella
