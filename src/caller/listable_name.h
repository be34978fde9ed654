// A new caller's name as it is listed. The bulletins are shown to every later
// caller through the board's own display, which acts on control bytes and on
// @-codes inside them, and the plain bulletin is read back as the stored
// list, where a CR, a Ctrl-Z or a zero byte would split, cut or change the
// entries. So the name a source gives passes this rule once, after the
// source's own cut to length and before the sysop and repeat tests (the next
// run's repeat test then sees what was stored):
// - zero bytes are dropped;
// - every other byte 0x01 to 0x1F, and 0x7F, becomes "?";
// - an "@" that opens an @-code ("@", one or more bytes neither a blank nor
//   "@", then "@") becomes "?", again until no "@" opens one.
// Every other byte stays as it is: "joe@home", "@Joe", "50% Off" and the
// letters of code page 437 (0x80 to 0xFF) are listed as read. Entries already
// stored are never passed through it.
#pragma once

#include <string>
#include <string_view>

namespace vortella {

// The name as it is listed; empty when the name held only zero bytes.
std::string ListableName(std::string_view name);

}  // namespace vortella
