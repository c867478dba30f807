#include "term/notice.h"

#include "console/device.h"

#include <cstdio>
#include <string_view>

namespace term {
namespace {

bool continuesCharacter(char b) {
    return (static_cast<unsigned char>(b) & 0xC0) == 0x80;
}

// Columns a UTF-8 text takes: one a character.
int columns(std::string_view text) {
    int n = 0;
    for (const char b : text) {
        n += continuesCharacter(b) ? 0 : 1;
    }
    return n;
}

// Bytes of text's first `cols` characters.
std::size_t prefixBytes(std::string_view text, int cols) {
    std::size_t i = 0;
    for (int c = 0; i < text.size(); ++i) {
        if (!continuesCharacter(text[i]) && c++ == cols) {
            break;
        }
    }
    return i;
}

// Adds lines of at most `cols` columns, broken at spaces; a word wider than
// a line is cut where the line ends, and goes on on the next.
void wrap(std::string_view paragraph, int cols, std::string& out) {
    int used = 0;
    const auto newLine = [&] {
        out += "\r\n";
        used = 0;
    };
    while (!paragraph.empty()) {
        const std::size_t space = paragraph.find(' ');
        std::string_view word = paragraph.substr(0, space);
        paragraph = space == std::string_view::npos ? "" : paragraph.substr(space + 1);
        if (used > 0 && used + 1 + columns(word) > cols) {
            newLine();
        }
        while (columns(word) > cols) {
            const std::size_t cut = prefixBytes(word, cols);
            out.append(word.substr(0, cut));
            newLine();
            word.remove_prefix(cut);
        }
        if (used > 0) {
            out += ' ';
            ++used;
        }
        out.append(word);
        used += columns(word);
    }
    newLine();
}

} // namespace

std::string smallTerminalNotice(int needRows, int cols, int rows, bool utf8) {
    char first[120];
    std::snprintf(first, sizeof first, "QUORVEX needs a terminal of %dx%d %s this one is %dx%d.",
                  console::VIEW_COLS, needRows, utf8 ? "\u2014" : "-", cols, rows);
    std::string text;
    wrap(first, cols, text);
    wrap("Make it larger to play on, or press Escape to quit.", cols, text);
    // No break after the last line, so that a terminal of one row still shows it.
    text.resize(text.size() - 2);
    return text;
}

} // namespace term
