// The changed-cells writer the benchmarks hold the terminal's output up to:
// the shortest cursor moves, worked out by hand on a screen of 5 rows of 12.
#include "bench/cursor_moves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned char WIDE = 0xDB;

bench::changedCellsWriter smallScreen() {
    std::array<int, 256> bytes{};
    bytes.fill(1);
    bytes[WIDE] = 3;
    return bench::changedCellsWriter(5, 12, bytes);
}

struct cell {
    int row, col;
    unsigned char b = 'x';
};

struct moveCase {
    const char* name;
    // Sent first, in this order; the cursor is then after the last of them.
    std::vector<cell> sent;
    int row, col;
    int bytes;
};

TEST(changedCellsWriter, TheShortestMoves) {
    const std::vector<moveCase> cases = {
        {"home, from nowhere: ESC [ H", {}, 1, 1, 3},
        {"the top row: ESC [ ; 7 H", {}, 1, 7, 5},
        {"the first column: ESC [ 4 H", {}, 4, 1, 4},
        {"anywhere else: ESC [ 4 ; 10 H", {}, 4, 10, 7},
        {"where it stands", {{3, 4}}, 3, 5, 0},
        {"one on: the cell written again", {{3, 4}}, 3, 6, 1},
        {"five on: ESC [ 5 C", {{3, 4}}, 3, 10, 4},
        {"one back: backspace", {{3, 4}}, 3, 4, 1},
        {"the row's start: carriage return", {{3, 4}}, 3, 1, 1},
        {"one down: line feed", {{3, 4}}, 4, 5, 1},
        {"one up: ESC [ A", {{3, 4}}, 2, 5, 3},
        {"two down and to column 2: CR LF LF, the first cell again", {{3, 4}}, 5, 2, 4},
        {"two on over two wide glyphs: ESC [ 2 C", {{3, 5, WIDE}, {3, 6, WIDE}, {3, 4}}, 3, 7, 4},
        {"two on over narrow glyphs: both written again", {{3, 5}, {3, 6}, {3, 4}}, 3, 7, 2},
        {"down and two on: written again, then a line feed", {{3, 4}}, 4, 7, 3},
        {"after the last column only a full position is sure", {{2, 12}}, 2, 1, 4},
        {"one up from the last row: ESC [ A", {{5, 4}}, 4, 5, 3},
    };
    for (const moveCase& c : cases) {
        bench::changedCellsWriter w = smallScreen();
        for (const cell& s : c.sent) {
            w.send(s.row, s.col, s.b);
        }
        EXPECT_EQ(w.shortestMove(c.row, c.col), c.bytes) << c.name;
    }
}

TEST(changedCellsWriter, ACellTakesItsMoveAndItsGlyph) {
    bench::changedCellsWriter w = smallScreen();
    EXPECT_EQ(w.send(1, 1, 'x'), 3 + 1);
    EXPECT_EQ(w.send(1, 2, WIDE), 0 + 3);
    EXPECT_EQ(w.send(1, 1, 'y'), 1 + 1);
    // Over the wide glyph and a blank: written again (3 + 1) or ESC [ 2 C, four either way.
    EXPECT_EQ(w.send(1, 4, 'z'), 4 + 1);
}

} // namespace
