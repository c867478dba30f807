// Keeps a terminal's screen in step with the view while sending as little as
// it can: a shadow copy of what the terminal shows tells which cells changed,
// and each is reached by the cheapest cursor move. Every stored byte goes out
// as its glyph, so nothing the game writes can ever act as a control code.
// The plan is written as bytes into an outBuffer; writing them is its owner's.
#pragma once

#include "console/device.h"

#include <cstddef>

namespace term {

class outBuffer;

// Bytes of the sequences that move the cursor.
namespace moveCost {

inline int digits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// ESC [ n x, with the n left out when it is 1.
inline int csi(int n) {
    return n == 1 ? 3 : 3 + digits(n);
}

// ESC [ row ; col H, with the parts that default to 1 left out.
inline int position(int col, int row) {
    if (col == 1) {
        return row == 1 ? 3 : 3 + digits(row);
    }
    return 4 + digits(row) + digits(col);
}

} // namespace moveCost

class screenDiff {
  public:
    // The most that one draw() or picture() adds: a clear, then per row one
    // long move and for each cell a short move (at most five bytes) and a
    // glyph (at most three).
    static constexpr std::size_t MOST_PER_DRAW =
        16 + console::VIEW_ROWS * (16 + console::VIEW_COLS * 8);

    explicit screenDiff(outBuffer& out, bool utf8 = true);

    // Glyphs as UTF-8, or as their ASCII look-alikes.
    void useUtf8(bool on);
    bool utf8() const { return inUtf8; }
    // The terminal's screen is no longer known; the next draw starts with a clear.
    void invalidate() { known = false; }
    // Clear the terminal's screen now.
    void clear();
    // Send what differs between the view and the screen, in the top shownRows rows.
    void draw(const console::viewModel& view, int shownRows);
    // The rows in use as plain lines with trailing blanks trimmed, each ending in
    // CR LF, for the normal screen the player returns to.
    void picture(const console::viewModel& view);

  private:
    struct glyph {
        char bytes[3];
        unsigned char size;
    };
    // How the cursor gets along its row to the wanted column.
    enum class along { stay, forward, writeThrough, backspaces, back, returnThenForward };
    struct alongMove {
        along how;
        int cost;
    };

    void moveTo(int col, int row);
    static int verticalCost(int down);
    alongMove cheapestAlong(int col, bool sameRow) const;
    void addVertical(int down);
    void addAlong(alongMove move, int col, int row);
    void addPosition(int col, int row);
    void addNumber(int n);
    void addCsi(int n, char final);
    void addGlyph(unsigned char b);
    // Bytes taken by writing the shown cells from the cursor up to col on the cursor's row.
    int writeThroughCost(int col) const;

    outBuffer& out;
    glyph glyphs[256];
    // The lowest byte with the same glyph, so that bytes that look alike count as unchanged.
    unsigned char alike[256];
    unsigned char shown[console::VIEW_ROWS][console::VIEW_COLS];
    bool inUtf8 = true;
    bool known = false;
    // 1-based terminal cursor; col 0 when unknown (after the last column it may wrap or not).
    int curCol = 0;
    int curRow = 0;
};

} // namespace term
