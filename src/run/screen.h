// The screen operations. Error and validation messages go to the screen
// from row 8; when standard output is not the display, the screen text goes
// to standard output with CR LF line ends and nothing is placed or wrapped.
#pragma once

#include <string_view>

#include "platform/host.h"

namespace vortella {

inline constexpr CursorPosition kErrorPosition{8, 1};
inline constexpr CursorPosition kFinishPosition{10, 1};

void ClearScreen(Host& host);
// 5 for a row outside the screen, a column of 0 or beyond its width.
void PlaceCursor(Host& host, CursorPosition position);
void ScreenText(Host& host, std::string_view text);
void ScreenLine(Host& host, std::string_view text);
// NumberText of the value and one blank, written as ScreenText.
void ScreenNumber(Host& host, float value);

}  // namespace vortella
