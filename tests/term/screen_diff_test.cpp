#include "parts/glyphs.h"
#include "support/terminal_emulator.h"
#include "term/out_buffer.h"
#include "term/screen_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using console::VIEW_COLS;
using console::VIEW_ROWS;

struct fakeView final : console::viewModel {
    fakeView() { std::memset(cells, ' ', sizeof cells); }
    const unsigned char* rowBytes(int r) const override { return cells[r]; }
    int rowsInUse() const override { return used; }
    int cursorCol() const override { return 1; }
    int cursorRow() const override { return 1; }

    // Columns and rows count from 1 here but from 0 in cells, so write(3, 2, "hi") fills
    // cells[1][2] and cells[1][3]. Nothing is clipped: the text must fit in its row. Blank text
    // raises used as well, while a direct store into cells leaves it alone.
    void write(int col, int row, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            cells[row - 1][col - 1 + static_cast<int>(i)] = static_cast<unsigned char>(text[i]);
        }
        used = std::max(used, row);
    }

    unsigned char cells[VIEW_ROWS][VIEW_COLS];
    int used = 0;
};

using support::terminalEmulator;

// Whatever the terminal is sent that it should never need fails the test.
terminalEmulator emulator(int rows, bool utf8) {
    return terminalEmulator(VIEW_COLS, rows, utf8,
                            [](const std::string& what) { ADD_FAILURE() << what; });
}

std::string glyphOf(unsigned char b, bool utf8) {
    return utf8 ? std::string(parts::glyphUtf8(b)) : std::string(1, parts::glyphAscii(b));
}

// ASSERT_EQ leaves only this function, so a bad screen reports its first wrong cell and the
// calling test goes on.
void expectShows(const terminalEmulator& term, const fakeView& view, int rows, bool utf8) {
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= VIEW_COLS; ++c) {
            ASSERT_EQ(term.glyph(c, r), glyphOf(view.cells[r - 1][c - 1], utf8))
                << "cell " << c << "," << r;
        }
    }
}

// A screen diff with the buffer it writes into.
struct drawing {
    explicit drawing(bool utf8 = true) : diff(out, utf8) {}
    // Must stay declared before diff: members are built in this order, and diff is handed the
    // buffer in its constructor.
    term::outBuffer out;
    term::screenDiff diff;
};

// Returns the bytes of this one draw, copied before the buffer is emptied. The diff counts them as
// shown, so a test with an emulator has to run every string it gets from here.
std::string drawn(drawing& screen, const fakeView& view, int rows = VIEW_ROWS) {
    screen.diff.draw(view, rows);
    std::string out(screen.out.pending());
    screen.out.discard();
    return out;
}

TEST(screenDiff, KeepsTheTerminalShowingTheViewWithNoRawByteEverSent) {
    struct setting {
        bool utf8;
        int rows;
    };
    for (const setting s :
         {setting{true, VIEW_ROWS}, setting{false, VIEW_ROWS}, setting{true, 14}}) {
        SCOPED_TRACE(testing::Message() << "utf8 " << s.utf8 << ", " << s.rows << " rows");
        drawing screen(s.utf8);
        terminalEmulator term = emulator(s.rows, s.utf8);
        fakeView view;
        std::uint32_t seed = 12345;
        // A fixed seed gives the same changes on every run. The shift drops the low bits, which
        // repeat after short periods in a generator of this kind.
        const auto next = [&seed](std::uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        // Scattered changes, runs of changes, and every byte value, many times over.
        for (int round = 0; round < 300; ++round) {
            // Every tenth round makes up to 1999 changes, the others at most 11, and none at all
            // is possible too.
            const int changes = static_cast<int>(next(round % 10 == 0 ? 2000 : 12));
            for (int k = 0; k < changes; ++k) {
                const int r = static_cast<int>(next(static_cast<std::uint32_t>(s.rows)));
                const int c = static_cast<int>(next(VIEW_COLS));
                view.cells[r][c] = static_cast<unsigned char>(next(256));
            }
            // One emulator lives through all the rounds, so a cell missed in one round stays wrong
            // on it until it is sent again.
            term.run(drawn(screen, view, s.rows));
            expectShows(term, view, s.rows, s.utf8);
        }
    }
}

TEST(screenDiff, SendsOnlyTheCellsThatChanged) {
    drawing screen;
    terminalEmulator term = emulator(VIEW_ROWS, true);
    fakeView view;
    view.write(1, 1, "####################");
    view.write(1, 2, "#  S      A        #");
    term.run(drawn(screen, view));
    EXPECT_EQ(drawn(screen, view), "") << "nothing changed, nothing sent";

    // A byte with the same glyph as the one shown is no change.
    view.cells[5][5] = 0x00;
    EXPECT_EQ(drawn(screen, view), "");

    view.write(4, 2, " ");
    view.write(5, 2, "S");
    view.write(11, 2, " ");
    view.write(12, 2, "A");
    view.write(40, 20, "\xdb");
    term.run(drawn(screen, view));
    // Two cells for S moving from column 4 to 5, two for A moving from 11 to 12, and one at 40,20;
    // the unchanged cells between them may not be written again.
    EXPECT_EQ(term.written, 5);
    expectShows(term, view, VIEW_ROWS, true);
}

TEST(screenDiff, ReachesEachChangedCellByTheShortestMove) {
    struct moveCase {
        const char* name;
        int col, row; // the cell changed after one at 10,5
        std::string expected;
    };
    // Writing x at 10,5 leaves the cursor at 11,5, and the moves count from there: column 30 is 19
    // forward, column 9 is two back. A line feed alone keeps the column.
    const std::vector<moveCase> cases = {
        {"the next cell: just the glyph", 11, 5, "y"},
        {"two cells on: the cell between written again", 12, 5, " y"},
        {"far along the row: a forward move", 30, 5, "\x1b[19Cy"},
        {"back along the row: backspaces", 9, 5, "\b\by"},
        {"the start of the next row: LF CR", 1, 6, "\n\ry"},
        {"far below: a position", 1, 20, "\x1b[20Hy"},
        {"the top-left corner", 1, 1, "\x1b[Hy"},
        {"straight down two rows", 11, 7, "\n\ny"},
    };
    for (const moveCase& c : cases) {
        drawing screen;
        fakeView view;
        // This draw takes up the initial clear and the next one places the cursor, so the last
        // holds just the move and the glyph.
        drawn(screen, view);
        view.write(10, 5, "x");
        drawn(screen, view);
        view.write(c.col, c.row, "y");
        EXPECT_EQ(drawn(screen, view), c.expected) << c.name;
    }
}

TEST(screenDiff, AfterTheLastColumnMovesByPosition) {
    drawing screen;
    fakeView view;
    drawn(screen, view);
    view.write(80, 3, "x");
    drawn(screen, view);
    view.write(1, 4, "y");
    // The cursor may sit past the edge or already on the next row.
    EXPECT_EQ(drawn(screen, view), "\x1b[4Hy");
}

TEST(screenDiff, StartsWithAClearWhenTheScreenIsNotKnown) {
    drawing screen;
    fakeView view;
    view.write(3, 2, "hi");
    // After the clear the cursor is at 1,1; the line feed takes it to row 2 and the forward move
    // by two to column 3. Blank cells cost nothing.
    EXPECT_EQ(drawn(screen, view), "\x1b[H\x1b[2J\n\x1b[2Chi");
    screen.diff.invalidate();
    EXPECT_EQ(drawn(screen, view), "\x1b[H\x1b[2J\n\x1b[2Chi");
}

TEST(screenDiff, PicturesTheRowsInUseAsTrimmedLines) {
    drawing screen(true);
    fakeView view;
    view.write(1, 1, "\xc9\xcd\xbb   ");
    view.write(3, 3, "\x1b]2;x");
    view.write(78, 4, "end");
    // Writing got only as far as row 4, so this adds a blank fifth row, which must still come out
    // as an empty line.
    view.used = 5;
    screen.diff.picture(view);
    EXPECT_EQ(screen.out.pending(),
              "╔═╗\r\n\r\n  ←]2;x\r\n" + std::string(77, ' ') + "end\r\n\r\n");

    drawing plain(false);
    plain.diff.picture(view);
    EXPECT_EQ(plain.out.pending(), "+=+\r\n\r\n  <]2;x\r\n" + std::string(77, ' ') + "end\r\n\r\n");
}

} // namespace
