// The screen operations. Error and validation messages go to the screen
// from row 8; when standard output is not the display, the screen text goes
// to standard output with CR LF line ends and nothing is placed or wrapped.
// Once the console has failed, they do nothing.
#pragma once

#include <string_view>

#include "record/record.h"

namespace vortella {

inline constexpr CursorPosition kErrorPosition{8, 1};
inline constexpr CursorPosition kFinishPosition{10, 1};

void ClearScreen(Run& run);
// 5 for a row outside the screen, a column of 0 or beyond its width.
void PlaceCursor(Run& run, CursorPosition position);
void ScreenText(Run& run, std::string_view text);
void ScreenLine(Run& run, std::string_view text);

}  // namespace vortella
