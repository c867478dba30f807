// How a byte stored in the console looks: the IBM PC's code page 437, the
// character set the game's pictures and stage files were drawn in.
#pragma once

#include <string_view>

namespace parts {

// The glyph of byte b as UTF-8 text: one character, never a control code.
std::string_view glyphUtf8(unsigned char b);
// A printable ASCII stand-in for the same glyph, for terminals without UTF-8.
char glyphAscii(unsigned char b);

} // namespace parts
