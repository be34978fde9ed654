/*
 * Follows written text byte by byte, keeping all state in the caller's cursor, so output may be
 * split between calls.
 */
#include "platform/cursor.h"

namespace vortella {

void AdvanceCursor(CursorPosition& cursor, ScreenSize size, std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r') {
      cursor.column = 1;
    } else if (c == '\n') {
      if (cursor.row < size.rows) ++cursor.row;
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      // At 80 columns, a byte printed in column 80 leaves 81; the next printable one wraps and
      // ends at 2.
      if (cursor.column > size.columns) {
        cursor.column = 1;
        if (cursor.row < size.rows) ++cursor.row;
      }
      ++cursor.column;
    }
  }
}

}  // namespace vortella
