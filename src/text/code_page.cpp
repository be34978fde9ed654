// UTF-8 to code page 437 by the code page's table of its bytes 0x80..0xFF.
#include "text/code_page.h"

#include <array>
#include <cstddef>
#include <optional>

namespace vortella {
namespace {

// The characters of bytes 0x80 to 0xFF, sixteen to a row.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The character that starts at `at`, which moves past it; nothing when the
// bytes there are not a well-formed UTF-8 sequence (a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate, or a value
// beyond U+10FFFF).
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // The sequence's length, the lead byte's bits and the least value that
  // needs that length.
  std::size_t length = 4;
  char32_t character = lead & 0x07u;
  char32_t least = 0x10000;
  if (lead < 0xC2 || lead > 0xF4) return std::nullopt;
  if (lead <= 0xDF) {
    length = 2;
    character = lead & 0x1Fu;
    least = 0x80;
  } else if (lead <= 0xEF) {
    length = 3;
    character = lead & 0x0Fu;
    least = 0x800;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0u) != 0x80u) return std::nullopt;
    character = (character << 6) | (next & 0x3Fu);
  }
  if (character < least || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return character;
}

char CodePage437Byte(char32_t character) {
  if (character < 0x80) return static_cast<char>(character);
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == character) return static_cast<char>(0x80 + i);
  }
  return kStandInByte;
}

}  // namespace

bool IsUtf8BeyondAscii(std::string_view text) {
  bool beyond = false;
  for (std::size_t at = 0; at < text.size();) {
    std::optional<char32_t> character = NextCharacter(text, at);
    if (!character) return false;
    beyond = beyond || *character >= 0x80;
  }
  return beyond;
}

std::string CodePage437FromUtf8(std::string_view text) {
  // ASCII converts to itself, so only the check for UTF-8 decides.
  std::string converted;
  for (std::size_t at = 0; at < text.size();) {
    std::optional<char32_t> character = NextCharacter(text, at);
    if (!character) return std::string(text);
    converted += CodePage437Byte(*character);
  }
  return converted;
}

}  // namespace vortella
