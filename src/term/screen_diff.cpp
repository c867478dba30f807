// Cursor moves assume output processing is off, as in the terminal's raw
// mode: a line feed goes straight down and keeps the column.
#include "term/screen_diff.h"

#include "parts/glyphs.h"
#include "term/out_buffer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace term {
namespace {

constexpr unsigned char BLANK = ' ';

using moveCost::csi;

// Line feeds go down as cheaply as a sequence for short distances.
bool downByLineFeeds(int down) {
    return down > 0 && down <= csi(down);
}

} // namespace

// Building the tables also marks the screen unknown, so the first draw() clears it.
screenDiff::screenDiff(outBuffer& out, bool utf8) : out(out) {
    useUtf8(utf8);
}

void screenDiff::useUtf8(bool on) {
    inUtf8 = on;
    for (int b = 0; b < 256; ++b) {
        glyph& g = glyphs[b];
        if (on) {
            const std::string_view text = parts::glyphUtf8(static_cast<unsigned char>(b));
            std::memcpy(g.bytes, text.data(), text.size());
            g.size = static_cast<unsigned char>(text.size());
        } else {
            g.bytes[0] = parts::glyphAscii(static_cast<unsigned char>(b));
            g.size = 1;
        }
    }
    for (int b = 0; b < 256; ++b) {
        int first = 0;
        // The sizes are compared first, so memcmp looks only at bytes both glyphs have.
        while (glyphs[first].size != glyphs[b].size ||
               std::memcmp(glyphs[first].bytes, glyphs[b].bytes, glyphs[b].size) != 0) {
            ++first;
        }
        alike[b] = static_cast<unsigned char>(first);
    }
    known = false;
}

// The remembered cells and cursor are set to match what these two sequences leave: blanks
// everywhere and the cursor in the top left corner.
void screenDiff::clear() {
    out.add("\x1b[H\x1b[2J");
    std::memset(shown, alike[BLANK], sizeof shown);
    known = true;
    curCol = curRow = 1;
}

void screenDiff::draw(const console::viewModel& view, int shownRows) {
    if (!known) {
        clear();
    }
    const int rows = std::min(shownRows, console::VIEW_ROWS);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* cells = view.rowBytes(r);
        unsigned char* onScreen = shown[r];
        for (int c = 0; c < console::VIEW_COLS; ++c) {
            const unsigned char looks = alike[cells[c]];
            if (onScreen[c] == looks) {
                continue;
            }
            moveTo(c + 1, r + 1);
            addGlyph(looks);
            onScreen[c] = looks;
            // Past the last column terminals differ on where the cursor is.
            curCol = c + 1 == console::VIEW_COLS ? 0 : c + 2;
        }
    }
}

void screenDiff::picture(const console::viewModel& view) {
    for (int r = 0; r < view.rowsInUse(); ++r) {
        const unsigned char* cells = view.rowBytes(r);
        int end = console::VIEW_COLS;
        while (end > 0 && alike[cells[end - 1]] == alike[BLANK]) {
            --end;
        }
        for (int c = 0; c < end; ++c) {
            addGlyph(cells[c]);
        }
        out.add("\r\n");
    }
}

// The cursor goes up or down first, then along the row; a full position
// is sent instead whenever that is no longer.
void screenDiff::moveTo(int col, int row) {
    if (curCol == col && curRow == row) {
        return;
    }
    if (curCol == 0) {
        addPosition(col, row);
        return;
    }
    const int down = row - curRow;
    // Writing through is offered only without a vertical move, because writeThroughCost() prices
    // the cells of the row the cursor is on now.
    const alongMove move = cheapestAlong(col, down == 0);
    if (verticalCost(down) + move.cost >= moveCost::position(col, row)) {
        addPosition(col, row);
        return;
    }
    addVertical(down);
    addAlong(move, col, row);
    // Set only after both parts are queued: addAlong() still measures from the old column.
    curCol = col;
    curRow = row;
}

int screenDiff::verticalCost(int down) {
    if (down == 0) {
        return 0;
    }
    // Uses the same test as addVertical(), so the price compared is that of the bytes sent.
    return downByLineFeeds(down) ? down : csi(down > 0 ? down : -down);
}

screenDiff::alongMove screenDiff::cheapestAlong(int col, bool sameRow) const {
    const int right = col - curCol;
    if (right > 0) {
        // On the cursor's own row, writing the cells in between again may be shorter.
        if (sameRow && writeThroughCost(col) <= csi(right)) {
            return {along::writeThrough, writeThroughCost(col)};
        }
        return {along::forward, csi(right)};
    }
    if (right < 0) {
        const int backspaces = -right;
        const int returnThenForward = 1 + (col > 1 ? csi(col - 1) : 0);
        // From column 60 to column 3 the choices are 57 backspaces, five bytes for ESC [ 57 D, or
        // a carriage return and ESC [ 2 C, also five. Backspaces win any tie, and the carriage
        // return wins over the move back, as here.
        const int best = std::min({backspaces, csi(-right), returnThenForward});
        if (best == backspaces) {
            return {along::backspaces, best};
        }
        return {best == returnThenForward ? along::returnThenForward : along::back, best};
    }
    return {along::stay, 0};
}

void screenDiff::addVertical(int down) {
    if (downByLineFeeds(down)) {
        for (int i = 0; i < down; ++i) {
            out.add("\n");
        }
    } else if (down != 0) {
        addCsi(down > 0 ? down : -down, down > 0 ? 'B' : 'A');
    }
}

void screenDiff::addAlong(alongMove move, int col, int row) {
    switch (move.how) {
    case along::stay:
        break;
    case along::forward:
        addCsi(col - curCol, 'C');
        break;
    case along::writeThrough:
        // vertical movement is 0 whenever this way was chosen, so row is also the row whose cells
        // were priced.
        for (int c = curCol; c < col; ++c) {
            addGlyph(shown[row - 1][c - 1]);
        }
        break;
    case along::backspaces:
        for (int i = col; i < curCol; ++i) {
            out.add("\b");
        }
        break;
    case along::back:
        addCsi(curCol - col, 'D');
        break;
    case along::returnThenForward:
        // The carriage return already stands in column 1, so a forward move is added only for a
        // column beyond it, by col - 1.
        out.add("\r");
        if (col > 1) {
            addCsi(col - 1, 'C');
        }
        break;
    }
}

void screenDiff::addPosition(int col, int row) {
    out.add("\x1b[");
    if (col != 1 || row != 1) {
        addNumber(row);
        if (col != 1) {
            out.add(";");
            addNumber(col);
        }
    }
    out.add("H");
    // Recorded here as well as in moveTo(), which returns straight after this call; a full
    // position also ends the unknown state of column 0.
    curCol = col;
    curRow = row;
}

void screenDiff::addNumber(int n) {
    char text[12];
    int i = sizeof text;
    do {
        text[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    out.add(std::string_view(text + i, sizeof text - static_cast<std::size_t>(i)));
}

void screenDiff::addCsi(int n, char final) {
    out.add("\x1b[");
    // A missing count means 1 to the terminal, so a move by one takes three bytes instead of four.
    if (n != 1) {
        addNumber(n);
    }
    out.add(std::string_view(&final, 1));
}

void screenDiff::addGlyph(unsigned char b) {
    out.add(std::string_view(glyphs[b].bytes, glyphs[b].size));
}

// Counts bytes, not columns, over the same cells addAlong() would send: from the cursor's own cell
// up to, but not including, col. The cursor's column must be known, since column 0 would index
// before the row.
int screenDiff::writeThroughCost(int col) const {
    int cost = 0;
    for (int c = curCol; c < col; ++c) {
        cost += glyphs[shown[curRow - 1][c - 1]].size;
    }
    return cost;
}

} // namespace term
