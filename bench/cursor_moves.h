// The least a writer must send that keeps a terminal showing a picture by
// sending only the cells whose glyph changed: each such cell, in reading
// order, reached by the shortest cursor move from where the last one left the
// cursor, then its glyph. The shortest move is found by a plain search over
// every place the cursor can stand, through the moves a VT100 has: a full
// position (CUP), a step of n up, down, forward or back (CUU, CUD, CUF, CUB),
// carriage return, line feed (straight down, output processing being off),
// backspace, and writing the glyphs already shown to the cursor's right again.
// Each move costs the bytes of its sequence, with every parameter that
// defaults to 1 left out. After the last column terminals differ on where the
// cursor is, so from there only a full position is sure.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace bench {

class changedCellsWriter {
  public:
    // glyphBytes[b]: the bytes the glyph of byte b takes. The screen starts
    // out showing `blank` everywhere, the cursor's place unknown.
    changedCellsWriter(int rows, int cols, const std::array<int, 256>& glyphBytes,
                       unsigned char blank = ' ');

    // Sends cell (row, col), counted from 1, to show byte b; returns the bytes that took.
    int send(int row, int col, unsigned char b);
    // Bytes of the shortest move from the cursor to (row, col).
    int shortestMove(int row, int col) const;

  private:
    int at(int row, int col) const { return (row - 1) * cols + (col - 1); }

    const int rows;
    const int cols;
    const std::array<int, 256> glyphBytes;
    std::vector<unsigned char> shown;
    // The bytes of each sequence, from its text: a full position of each
    // place, and ESC [ n x for each n.
    std::vector<int> positionBytes;
    std::vector<int> stepBytes;
    // The cursor's place; row 0 when unknown.
    int curRow = 0;
    int curCol = 0;
};

} // namespace bench
