// Cursor moves assume output processing is off, as in the terminal's raw
// mode: a line feed goes straight down and keeps the column.
#include "renderer.h"

#include "glyphs.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

constexpr unsigned char BLANK = ' ';

using moveCost::csi;

} // namespace

// Fills the table of bytes sent for each cell code, then groups the codes that look the same. The
// order matters, because the grouping compares the finished glyphs.
void renderer::useUtf8(bool on) {
    inUtf8 = on;
    for (int b = 0; b < 256; ++b) {
        glyph& g = glyphs[b];
        if (on) {
            const std::string_view text = glyphUtf8(static_cast<unsigned char>(b));
            std::memcpy(g.bytes, text.data(), text.size());
            g.size = static_cast<unsigned char>(text.size());
        } else {
            g.bytes[0] = glyphAscii(static_cast<unsigned char>(b));
            g.size = 1;
        }
    }
    // Each code maps to the lowest code with the same bytes; the search ends at b at the latest,
    // since b matches itself. If codes 0 and 32 were both drawn as a space, both would map to 0,
    // and changing one into the other would send nothing.
    for (int b = 0; b < 256; ++b) {
        int first = 0;
        while (glyphs[first].size != glyphs[b].size ||
               std::memcmp(glyphs[first].bytes, glyphs[b].bytes, glyphs[b].size) != 0) {
            ++first;
        }
        alike[b] = static_cast<unsigned char>(first);
    }
    // The cells remembered in shown were recorded under the old tables, so the next draw() has to
    // start from a cleared screen.
    known = false;
}

void renderer::clear() {
    add("\x1b[H\x1b[2J");
    // shown holds values of alike, not raw cell codes, so the blank goes through the table too;
    // otherwise blank cells could compare as changed.
    std::memset(shown, alike[BLANK], sizeof shown);
    known = true;
    curCol = curRow = 1;
}

void renderer::draw(const viewModel& view, int shownRows) {
    if (!known) {
        clear();
    }
    const int rows = std::min(shownRows, VIEW_ROWS);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < VIEW_COLS; ++c) {
            const unsigned char b = alike[view.cell(c, r)];
            if (shown[r][c] == b) {
                continue;
            }
            moveTo(c + 1, r + 1);
            addGlyph(b);
            // Column 0 means the column is unknown, which makes the next moveTo() send a full
            // position. Elsewhere the cursor is one past the cell: after c = 4 it is in column 6,
            // so a change at c = 5 needs no move.
            shown[r][c] = b;
            // Past the last column terminals differ on where the cursor is.
            curCol = c + 1 == VIEW_COLS ? 0 : c + 2;
        }
    }
}

// Writes the view as plain lines without trailing blanks. It neither reads nor updates shown or
// the cursor.
void renderer::picture(const viewModel& view) {
    for (int r = 0; r < view.rowsInUse(); ++r) {
        int end = VIEW_COLS;
        while (end > 0 && alike[view.cell(end - 1, r)] == alike[BLANK]) {
            --end;
        }
        for (int c = 0; c < end; ++c) {
            addGlyph(view.cell(c, r));
        }
        add("\r\n");
    }
}

void renderer::add(std::string_view text) {
    std::memcpy(buffer + length, text.data(), text.size());
    length += text.size();
}

void renderer::sent(std::size_t n) {
    std::memmove(buffer, buffer + n, length - n);
    length -= n;
}

void renderer::moveTo(int col, int row) {
    if (curCol == col && curRow == row) {
        return;
    }
    if (curCol == 0) {
        addCsiPosition(col, row);
        return;
    }
    // A move relative to the cursor: first up or down, then along the row.
    const int down = row - curRow;
    // With addCsi() writing ESC [ n B, four line feeds equal the four bytes of the sequence and
    // are used; five are longer, so the sequence is. Upward moves have only the sequence.
    const bool lineFeeds = down > 0 && down <= csi(down);
    int cost = down == 0 ? 0 : (lineFeeds ? down : csi(down > 0 ? down : -down));

    enum class along { stay, forward, through, backspaces, back, home } how = along::stay;
    const int right = col - curCol;
    if (right > 0) {
        int best = csi(right);
        how = along::forward;
        // On the same row, writing the cells in between again may be shorter.
        if (down == 0 && writeThroughCost(col) <= best) {
            best = writeThroughCost(col);
            how = along::through;
        }
        cost += best;
    } else if (right < 0) {
        // A carriage return reaches column 1, and a forward move covers the rest. From column 60
        // to column 1 this costs a single byte.
        const int homeCost = 1 + (col > 1 ? csi(col - 1) : 0);
        const int best = std::min({-right, csi(-right), homeCost});
        how = best == -right ? along::backspaces : (best == homeCost ? along::home : along::back);
        cost += best;
    }
    // A tie goes to the full position. From column 10, row 5 to column 1, row 6, a line feed and a
    // carriage return take two bytes against four for ESC [ 6 H, so the relative move is kept.
    if (cost >= moveCost::position(col, row)) {
        addCsiPosition(col, row);
        return;
    }

    if (lineFeeds) {
        for (int i = 0; i < down; ++i) {
            add("\n");
        }
    } else if (down != 0) {
        addCsi(down > 0 ? down : -down, down > 0 ? 'B' : 'A');
    }
    switch (how) {
    case along::stay:
        break;
    case along::forward:
        addCsi(right, 'C');
        break;
    case along::through:
        // Columns count from 1 and shown from 0, hence the c - 1. The cells rewritten are those
        // the terminal already shows, so the picture does not change.
        for (int c = curCol; c < col; ++c) {
            addGlyph(shown[row - 1][c - 1]);
        }
        break;
    case along::backspaces:
        for (int i = 0; i < -right; ++i) {
            add("\b");
        }
        break;
    case along::back:
        addCsi(-right, 'D');
        break;
    case along::home:
        add("\r");
        if (col > 1) {
            addCsi(col - 1, 'C');
        }
        break;
    }
    curCol = col;
    curRow = row;
}

// Parameters equal to 1 are the default and are left out where possible: column 1, row 5 gives ESC
// [ 5 H, but column 7, row 1 needs ESC [ 1 ; 7 H.
void renderer::addCsiPosition(int col, int row) {
    add("\x1b[");
    if (col != 1 || row != 1) {
        addNumber(row);
        if (col != 1) {
            add(";");
            addNumber(col);
        }
    }
    add("H");
    curCol = col;
    curRow = row;
}

void renderer::addNumber(int n) {
    // Digits are filled in from the end, so 42 stores the 2 and then the 4 before it. Testing
    // after the step lets 0 give one digit; n must not be negative.
    char text[12];
    int i = sizeof text;
    do {
        text[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    add(std::string_view(text + i, sizeof text - static_cast<std::size_t>(i)));
}

void renderer::addCsi(int n, char final) {
    add("\x1b[");
    if (n != 1) {
        addNumber(n);
    }
    add(std::string_view(&final, 1));
}

void renderer::addGlyph(unsigned char b) {
    add(std::string_view(glyphs[b].bytes, glyphs[b].size));
}

int renderer::writeThroughCost(int col) const {
    int cost = 0;
    for (int c = curCol; c < col; ++c) {
        cost += glyphs[shown[curRow - 1][c - 1]].size;
    }
    return cost;
}

} // namespace console
