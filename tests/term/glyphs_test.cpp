/*
 * Checks the two renderings of each byte value: the UTF-8 text from glyphUtf8 and the plain ASCII
 * character from glyphAscii. One test sweeps all 256 bytes for general rules, decoding each text
 * with onlyCodePoint; the other compares chosen bytes with a table of expected pairs. A text that
 * does not decode gives -1, which fails the sweep's lower bound of 0x20.
 */
#include "glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The one code point of a UTF-8 text, or -1 when it is not exactly one well-formed character.
long onlyCodePoint(std::string_view text) {
    if (text.empty()) {
        return -1;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t size = lead < 0x80 ? 1 : (lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2));
    // A stray continuation byte (0x80 to 0xBF) was sized as 2 above and is turned away here, as
    // are 0xC0 and 0xC1, which could start nothing but overlong forms.
    if (text.size() != size || (lead >= 0x80 && lead < 0xC2)) {
        return -1;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For E2
    // 98 BA the code goes 2, 0x98, 0x263A.
    long code = size == 1 ? lead : lead & (0x3F >> (size - 1));
    for (std::size_t i = 1; i < size; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) {
            return -1;
        }
        code = (code << 6) | (b & 0x3F);
    }
    return code;
}

TEST(Glyphs, EveryByteIsOnePrintableCharacter) {
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const long code = onlyCodePoint(console::glyphUtf8(byte));
        EXPECT_GE(code, 0x20) << "byte " << b;
        EXPECT_FALSE(code >= 0x7F && code < 0xA0) << "byte " << b << " shows as a control code";
        const char plain = console::glyphAscii(byte);
        EXPECT_TRUE(plain >= 0x20 && plain < 0x7F) << "byte " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(console::glyphUtf8(byte), std::string(1, static_cast<char>(b)));
            EXPECT_EQ(plain, static_cast<char>(b));
        }
        // Byte 0 shows as a space, just as 0x20 does, so it stays out of the uniqueness check.
        if (b != 0) {
            EXPECT_TRUE(seen.insert(std::string(console::glyphUtf8(byte))).second)
                << "byte " << b << " looks like another";
        }
    }
    EXPECT_EQ(console::glyphUtf8(0), " ");
}

TEST(Glyphs, FollowTheCodePage) {
    struct known {
        unsigned char byte;
        const char* utf8;
        char plain;
    };
    const known table[] = {
        {0x01, "☺", '@'}, {0x0F, "☼", '*'}, {0x1B, "←", '<'}, {0x1F, "▼", 'v'},
        {0x7F, "⌂", '^'}, {0x80, "Ç", 'C'}, {0x9B, "¢", 'c'}, {0xB0, "░", '#'},
        {0xBA, "║", '|'}, {0xC9, "╔", '+'}, {0xCD, "═", '='}, {0xDB, "█", '#'},
        {0xE1, "ß", 'B'}, {0xE3, "π", 'n'}, {0xFE, "■", '#'}, {0xFF, "\u00A0", ' '},
    };
    for (const known& k : table) {
        EXPECT_EQ(console::glyphUtf8(k.byte), k.utf8) << int(k.byte);
        EXPECT_EQ(console::glyphAscii(k.byte), k.plain) << int(k.byte);
    }
}

} // namespace
