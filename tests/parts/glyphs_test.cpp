/*
 * Checks the two ways a byte is shown: glyphUtf8 gives one UTF-8 character and glyphAscii one
 * printable ASCII character. The UTF-8 side is held against ASCII itself, a table of code points
 * for the control codes, and the C library's converter for the upper half. The ASCII side is then
 * judged from the UTF-8 glyph, by its range in lookAlike or else by a table of single glyphs.
 * onlyCodePoint decodes for several of the tests, and its -1 for malformed text matches no
 * expected value, so bad UTF-8 fails them too.
 */
#include "parts/glyphs.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <map>
#include <set>
#include <string>

namespace {

// The one code point of a UTF-8 text, or -1 when it is not exactly one well-formed character.
long onlyCodePoint(std::string_view text) {
    if (text.empty()) {
        return -1;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    // Leads from 0x80 to 0xC1 also come out as size 2 here. The next check turns them away: they
    // are continuation bytes, or the leads C0 and C1 that could only begin an overlong form.
    std::size_t size = lead < 0x80 ? 1 : (lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2));
    if (text.size() != size || (lead >= 0x80 && lead < 0xC2)) {
        return -1;
    }
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For E2 98 BA the lead gives 2, the next byte makes it 0x98, and the last makes it 0x263A.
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
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const long code = onlyCodePoint(parts::glyphUtf8(byte));
        EXPECT_GE(code, 0x20) << "byte " << b;
        // U+007F is delete and U+0080 to U+009F are the C1 controls, which a terminal may obey
        // instead of showing.
        EXPECT_FALSE(code >= 0x7F && code < 0xA0) << "byte " << b << " shows as a control code";
        const char plain = parts::glyphAscii(byte);
        EXPECT_TRUE(plain >= 0x20 && plain < 0x7F) << "byte " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(parts::glyphUtf8(byte), std::string(1, static_cast<char>(b)));
            EXPECT_EQ(plain, static_cast<char>(b));
        }
        // Byte 0 shows as a space, the same as byte 0x20, so it is left out of the search for
        // duplicates. Byte 0xFF does take part, since its no-break space is a different character.
        if (b != 0) {
            EXPECT_TRUE(seen.insert(std::string(parts::glyphUtf8(byte))).second)
                << "byte " << b << " looks like another";
        }
    }
    EXPECT_EQ(parts::glyphUtf8(0), " ");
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
        // The cast to int makes a failure print the byte as a number, not as a raw character.
        EXPECT_EQ(parts::glyphUtf8(k.byte), k.utf8) << int(k.byte);
        EXPECT_EQ(parts::glyphAscii(k.byte), k.plain) << int(k.byte);
    }
}

// Byte b of code page 437 as UTF-8, by the C library's own converter.
std::string systemsCodePage(unsigned char b) {
    const iconv_t cd = iconv_open("UTF-8", "CP437");
    // iconv_open reports failure as -1 cast to its handle type, not as a null pointer.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "the C library cannot convert code page 437";
        return {};
    }
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* from = in;
    char* to = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    // iconv moves the pointers and lowers both counts as it goes, so the bytes written are the
    // buffer size less what is left. For 0x80 that is 8 - 6 = 2 bytes.
    const bool converted = iconv(cd, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return converted ? std::string(out, sizeof out - outLeft) : std::string();
}

TEST(Glyphs, TheUpperHalfIsCodePage437) {
    for (int b = 0x80; b < 0x100; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(parts::glyphUtf8(byte), systemsCodePage(byte)) << "byte " << b;
    }
}

TEST(Glyphs, ControlCodesShowThePCsPictures) {
    // The converter gives the control codes themselves; the PC showed these.
    const char32_t pictures[32] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    for (int b = 0; b < 0x20; ++b) {
        EXPECT_EQ(onlyCodePoint(parts::glyphUtf8(static_cast<unsigned char>(b))), pictures[b])
            << "byte " << b;
    }
    // 0x7F lies outside both the first 32 codes and the upper half, so it needs a check of its
    // own.
    EXPECT_EQ(onlyCodePoint(parts::glyphUtf8(0x7F)), 0x2302);
}

// What a glyph looks like in plain ASCII, by its kind: lines of box drawing as
// the lines they are, shades and blocks as #, a letter with marks as the letter.
char lookAlike(long code) {
    switch (code) {
    case 0x2500: // single horizontal
        return '-';
    case 0x2550: // double horizontal
        return '=';
    case 0x2502: // single vertical
    case 0x2551: // double vertical
        return '|';
    default:
        break;
    }
    if (code >= 0x2500 && code < 0x2580) {
        return '+';
    }
    // The range takes in U+25A0, the small square, but stops short of the triangles and arrowheads
    // that follow, which have their own characters in the table.
    if (code >= 0x2580 && code <= 0x25A0) {
        return '#';
    }
    // U+00C0 to U+00FF by the letter under the marks; the sharp s is a letter of its own.
    static const char latin[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYT?aaaaaaaceeeeiiiidnooooo/ouuuuyty";
    // The string holds one letter for each code from U+00C0, so U+00C9 is index 9, an E. Index 31,
    // the sharp s, is only a placeholder and is never read.
    if (code >= 0xC0 && code <= 0xFF && code != 0xDF) {
        return latin[code - 0xC0];
    }
    return 0;
}

TEST(Glyphs, PlainStandInsLookLikeTheirGlyphs) {
    // The glyphs of no kind above, and the character each is shown as.
    const std::map<std::string, char> others = {
        {" ", ' '},      {"☺", '@'}, {"☻", '@'}, {"♥", '*'}, {"♦", '*'}, {"♣", '*'}, {"♠", '*'},
        {"•", '.'},      {"◘", '#'}, {"○", 'o'}, {"◙", '#'}, {"♂", 'o'}, {"♀", '+'}, {"♪", 'd'},
        {"♫", 'd'},      {"☼", '*'}, {"►", '>'}, {"◄", '<'}, {"↕", '|'}, {"‼", '!'}, {"¶", 'P'},
        {"§", 'S'},      {"▬", '-'}, {"↨", '|'}, {"↑", '^'}, {"↓", 'v'}, {"→", '>'}, {"←", '<'},
        {"∟", 'L'},      {"↔", '-'}, {"▲", '^'}, {"▼", 'v'}, {"⌂", '^'}, {"¢", 'c'}, {"£", 'L'},
        {"¥", 'Y'},      {"₧", 'P'}, {"ƒ", 'f'}, {"ª", 'a'}, {"º", 'o'}, {"¿", '?'}, {"⌐", '-'},
        {"¬", '-'},      {"½", '?'}, {"¼", '?'}, {"¡", '!'}, {"«", '<'}, {"»", '>'}, {"α", 'a'},
        {"ß", 'B'},      {"Γ", 'r'}, {"π", 'n'}, {"Σ", 'E'}, {"σ", 'o'}, {"µ", 'u'}, {"τ", 't'},
        {"Φ", 'O'},      {"Θ", 'O'}, {"Ω", 'O'}, {"δ", 'd'}, {"∞", '8'}, {"φ", 'o'}, {"ε", 'e'},
        {"∩", 'n'},      {"≡", '='}, {"±", '+'}, {"≥", '>'}, {"≤", '<'}, {"⌠", '('}, {"⌡", ')'},
        {"≈", '~'},      {"°", 'o'}, {"∙", '.'}, {"·", '.'}, {"√", 'v'}, {"ⁿ", 'n'}, {"²", '2'},
        {"\u00A0", ' '},
    };
    for (int b = 0; b < 256; ++b) {
        // Printable ASCII must map to itself, which EveryByteIsOnePrintableCharacter already
        // checks.
        if (b >= 0x20 && b < 0x7F) {
            continue;
        }
        const auto byte = static_cast<unsigned char>(b);
        const std::string glyph(parts::glyphUtf8(byte));
        char expected = lookAlike(onlyCodePoint(glyph));
        if (expected == 0) {
            const auto other = others.find(glyph);
            // An ASSERT, because the next line reads through the iterator. A glyph that is new to
            // the code page table and of no known kind stops here until it gets an entry.
            ASSERT_NE(other, others.end()) << "byte " << b << " " << glyph;
            expected = other->second;
        }
        EXPECT_EQ(parts::glyphAscii(byte), expected) << "byte " << b << " " << glyph;
    }
}

} // namespace
