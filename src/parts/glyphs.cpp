/*
 * Turns a stored byte into something a terminal can show, by direct lookup in one of two constant
 * tables indexed by the byte's value. Both tables keep the same order, so a byte means the same
 * glyph in either: 0xB0 gives a light shade in UTF-8 and # in ASCII.
 */
#include "parts/glyphs.h"

namespace parts {
namespace {

// One row of the code page per line. 0x00 shows as a blank, the other
// control codes as the PC's graphics.
// clang-format off
constexpr std::string_view UTF8[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};
// clang-format on

// Each glyph's nearest ASCII look-alike: box drawing as + - | =, shades as #,
// accented letters as their plain letter.
constexpr char ASCII[] = " @@****.#o#o+dd*"
                         "><|!PS-|^v><L-^v"
                         " !\"#$%&'()*+,-./"
                         "0123456789:;<=>?"
                         "@ABCDEFGHIJKLMNO"
                         "PQRSTUVWXYZ[\\]^_"
                         "`abcdefghijklmno"
                         "pqrstuvwxyz{|}~^"
                         "CueaaaaceeeiiiAA"
                         "EaAooouuyOUcLYPf"
                         "aiounNao?--?"
                         "?!<>"
                         "###|++++++|+++++"
                         "++++-++++++++=++"
                         "+++++++++++#####"
                         "aBrnEoutOOOd8oen"
                         "=+><()/~o..vn2# ";
static_assert(sizeof ASCII == 257);

} // namespace

// The view points at a string literal, so it stays valid for the whole run. Its size is in bytes,
// not columns: 1 for a letter such as A, 2 for é, 3 for a box line.
std::string_view glyphUtf8(unsigned char b) {
    return UTF8[b];
}

char glyphAscii(unsigned char b) {
    return ASCII[b];
}

} // namespace parts
