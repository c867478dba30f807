/*
 * Runs the renderer on a fake view and judges the bytes it sends, either by playing them into a
 * small terminal emulator and comparing every cell, or by matching them with an exact string. A
 * frame goes through drawn(), which draws, takes the output and reports it as sent. The renderer
 * sends only differences from what it believes is on screen, so a renderer and its emulator must
 * live through the same frames, in the same order. Screen positions count from 1, while the view's
 * cell array counts from 0.
 */
#include "glyphs.h"
#include "renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using console::VIEW_COLS;
using console::VIEW_ROWS;

// The cells are public so that a test can plant any byte directly. They are stored row first,
// although cell() takes the column first.
struct fakeView final : console::viewModel {
    fakeView() { std::memset(cells, ' ', sizeof cells); }
    unsigned char cell(int c, int r) const override { return cells[r][c]; }
    int rowsInUse() const override { return used; }
    int cursorCol() const override { return 1; }
    int cursorRow() const override { return 1; }

    // Takes a position counted from 1, so "end" at column 78 of row 4 fills cells[3][77] to
    // cells[3][79]. The text must fit in its row, as nothing here wraps or cuts it. The rows in
    // use only grow, and writing to cells directly leaves them as they were.
    void write(int col, int row, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            cells[row - 1][col - 1 + static_cast<int>(i)] = static_cast<unsigned char>(text[i]);
        }
        used = std::max(used, row);
    }

    unsigned char cells[VIEW_ROWS][VIEW_COLS];
    int used = 0;
};

// A terminal of the kind the renderer talks to, knowing only what it should
// ever need: cursor moves, clearing, and printable text. Anything else it is
// sent fails the test, and so does a move off its screen.
class emulator {
  public:
    emulator(int rows, bool utf8) : rows(rows), utf8(utf8), screen(rows, row(VIEW_COLS, " ")) {}

    // Only the glyph count starts afresh. The screen, the cursor and a pending wrap carry over,
    // because each frame's moves start from where the last one ended.
    void run(std::string_view out) {
        written = 0;
        std::size_t i = 0;
        while (i < out.size()) {
            const auto b = static_cast<unsigned char>(out[i]);
            if (b == 0x1b) {
                i = sequence(out, i);
            } else if (b == '\r') {
                col = 1;
                pendingWrap = false;
                ++i;
            } else if (b == '\n') {
                // A line feed goes down and keeps the column, so reaching the start of the next
                // row takes a carriage return too. On the last row it fails the test through
                // moveTo instead of scrolling.
                moveTo(col, cur + 1);
                ++i;
            } else if (b == '\b') {
                moveTo(col - 1, cur);
                ++i;
            } else {
                i = character(out, i);
            }
        }
    }

    std::string at(int c, int r) const { return screen[r - 1][c - 1]; }
    // Glyphs written by the last run.
    int written = 0;

  private:
    using row = std::vector<std::string>;

    std::size_t sequence(std::string_view out, std::size_t i) {
        EXPECT_LT(i + 1, out.size());
        EXPECT_EQ(out[i + 1], '[') << "only CSI sequences are expected";
        std::size_t j = i + 2;
        // Starts with one zero so that a sequence without digits still has a parameter. "4" gives
        // {4}, and "2;5" gives {2, 5}.
        std::vector<int> params{0};
        while (j < out.size() &&
               (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) {
            if (out[j] == ';') {
                params.push_back(0);
            } else {
                params.back() = params.back() * 10 + (out[j] - '0');
            }
            ++j;
        }
        EXPECT_LT(j, out.size()) << "an unfinished sequence";
        // A parameter that is absent or 0 means 1 for the moves, so a bare H goes to the top-left
        // corner. The J case reads params[0] itself, where 0 and 1 have other meanings.
        const int n = params[0] == 0 ? 1 : params[0];
        // When the text ends too early, the '?' leads to the default case, and the returned index
        // is past the end, which stops run().
        switch (j < out.size() ? out[j] : '?') {
        case 'H':
            // The sequence names the row first and the column second, the reverse of moveTo.
            moveTo(params.size() > 1 && params[1] > 0 ? params[1] : 1, n);
            break;
        case 'A':
            moveTo(col, cur - n);
            break;
        case 'B':
            moveTo(col, cur + n);
            break;
        case 'C':
            moveTo(col + n, cur);
            break;
        case 'D':
            moveTo(col - n, cur);
            break;
        case 'J':
            EXPECT_EQ(params[0], 2);
            // Clearing leaves the cursor where it is, so a renderer that wants to start from the
            // corner has to move there as well.
            screen.assign(rows, row(VIEW_COLS, " "));
            break;
        default:
            ADD_FAILURE() << "unexpected sequence " << std::string(out.substr(i, j + 1 - i));
        }
        return j + 1;
    }

    std::size_t character(std::string_view out, std::size_t i) {
        const auto b = static_cast<unsigned char>(out[i]);
        std::size_t size = 1;
        // Only two-byte and three-byte characters are accepted. A four-byte lead, a stray
        // continuation byte, or any high byte in ASCII mode falls to the check for raw bytes.
        if (utf8 && b >= 0xC2 && b <= 0xEF) {
            size = b >= 0xE0 ? 3 : 2;
        } else {
            EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "raw byte " << int(b) << " sent";
        }
        for (std::size_t k = 1; k < size; ++k) {
            EXPECT_TRUE(i + k < out.size() &&
                        (static_cast<unsigned char>(out[i + k]) & 0xC0) == 0x80)
                << "broken UTF-8";
        }
        const std::string glyph(out.substr(i, size));
        if (size == 2) {
            // Never a C1 control in disguise.
            const int code = ((b & 0x1F) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3F);
            // C2 9B, for example, is well-formed UTF-8 but decodes to 0x9B, a C1 control.
            EXPECT_GE(code, 0xA0) << "C1 control sent";
        }
        // After a glyph in the last column the cursor waits there, and only the next glyph takes
        // it to the following row. A move in between cancels the wait.
        if (pendingWrap) {
            col = 1;
            moveTo(1, cur + 1);
        }
        screen[cur - 1][col - 1] = glyph;
        ++written;
        if (col == VIEW_COLS) {
            pendingWrap = true;
        } else {
            ++col;
        }
        return i + size;
    }

    void moveTo(int c, int r) {
        EXPECT_TRUE(c >= 1 && c <= VIEW_COLS && r >= 1 && r <= rows)
            << "cursor moved off the screen to " << c << "," << r;
        // An EXPECT does not stop the test, so the position is clamped to keep later writes inside
        // the screen array.
        col = std::clamp(c, 1, VIEW_COLS);
        cur = std::clamp(r, 1, rows);
        pendingWrap = false;
    }

    int rows;
    bool utf8;
    std::vector<row> screen;
    int col = 1;
    int cur = 1;
    bool pendingWrap = false;
};

// The expected text comes from the console's own glyph functions, so these tests check which glyph
// lands where, not whether the glyph is the right picture.
std::string glyphOf(unsigned char b, bool utf8) {
    return utf8 ? std::string(console::glyphUtf8(b)) : std::string(1, console::glyphAscii(b));
}

void expectShows(const emulator& term, const fakeView& view, int rows, bool utf8) {
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= VIEW_COLS; ++c) {
            // An ASSERT here leaves only this function, so a bad frame is reported once, not for
            // every wrong cell, and the calling test goes on.
            ASSERT_EQ(term.at(c, r), glyphOf(view.cells[r - 1][c - 1], utf8))
                << "cell " << c << "," << r;
        }
    }
}

std::string drawn(console::renderer& screen, const fakeView& view, int rows = VIEW_ROWS) {
    screen.draw(view, rows);
    // The output is copied before sent() is called, so the result does not depend on what sent()
    // does to it.
    std::string out(screen.output());
    screen.sent(out.size());
    return out;
}

TEST(Renderer, KeepsTheTerminalShowingTheViewWithNoRawByteEverSent) {
    struct setting {
        bool utf8;
        int rows;
    };
    for (const setting s :
         {setting{true, VIEW_ROWS}, setting{false, VIEW_ROWS}, setting{true, 14}}) {
        SCOPED_TRACE(testing::Message() << "utf8 " << s.utf8 << ", " << s.rows << " rows");
        console::renderer screen(s.utf8);
        emulator term(s.rows, s.utf8);
        fakeView view;
        std::uint32_t seed = 12345;
        // A fixed seed makes every run the same, so a failure can be repeated. The low eight bits
        // are dropped because in a generator that wraps at a power of two they repeat after short
        // cycles.
        const auto next = [&seed](std::uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        // Scattered changes, runs of changes, and every byte value, many times over.
        for (int round = 0; round < 300; ++round) {
            // Every tenth round makes up to 1999 changes and the others at most 11, possibly none,
            // so both dense and sparse frames occur.
            const int changes = static_cast<int>(next(round % 10 == 0 ? 2000 : 12));
            for (int k = 0; k < changes; ++k) {
                const int r = static_cast<int>(next(static_cast<std::uint32_t>(s.rows)));
                const int c = static_cast<int>(next(VIEW_COLS));
                view.cells[r][c] = static_cast<unsigned char>(next(256));
            }
            term.run(drawn(screen, view, s.rows));
            expectShows(term, view, s.rows, s.utf8);
        }
    }
}

TEST(Renderer, SendsOnlyTheCellsThatChanged) {
    console::renderer screen;
    emulator term(VIEW_ROWS, true);
    fakeView view;
    view.write(1, 1, "####################");
    view.write(1, 2, "#  S      A        #");
    term.run(drawn(screen, view));
    EXPECT_EQ(drawn(screen, view), "") << "nothing changed, nothing sent";

    // A byte with the same glyph as the one shown is no change.
    view.cells[5][5] = 0x00;
    // Byte 0 and the space share a glyph, so the comparison has to be by what is shown, not by
    // byte value.
    EXPECT_EQ(drawn(screen, view), "");

    view.write(4, 2, " ");
    view.write(5, 2, "S");
    view.write(11, 2, " ");
    view.write(12, 2, "A");
    view.write(40, 20, "\xdb");
    term.run(drawn(screen, view));
    // The cells are 4, 5, 11 and 12 in row 2, and one in row 20. A gap crossed by writing its
    // cells again would raise this count.
    EXPECT_EQ(term.written, 5);
    expectShows(term, view, VIEW_ROWS, true);
}

TEST(Renderer, ReachesEachChangedCellByTheShortestMove) {
    struct moveCase {
        const char* name;
        int col, row; // the cell changed after one at 10,5
        std::string expected;
    };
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
        // A new renderer for each case. Its first frame is the clear, and the "x" then leaves the
        // cursor at 11,5, where the expected moves begin: column 30 is 30 - 11 = 19 forward, and
        // column 9 is two backspaces.
        console::renderer screen;
        fakeView view;
        drawn(screen, view);
        view.write(10, 5, "x");
        drawn(screen, view);
        view.write(c.col, c.row, "y");
        EXPECT_EQ(drawn(screen, view), c.expected) << c.name;
    }
}

TEST(Renderer, AfterTheLastColumnMovesByPosition) {
    console::renderer screen;
    fakeView view;
    drawn(screen, view);
    view.write(80, 3, "x");
    drawn(screen, view);
    view.write(1, 4, "y");
    // The cursor may sit past the edge or already on the next row.
    EXPECT_EQ(drawn(screen, view), "\x1b[4Hy");
}

TEST(Renderer, StartsWithAClearWhenTheScreenIsNotKnown) {
    console::renderer screen;
    fakeView view;
    view.write(3, 2, "hi");
    // The blank cells are not sent, since the clear already shows them: from the corner it is one
    // line down, two columns forward, then the text.
    EXPECT_EQ(drawn(screen, view), "\x1b[H\x1b[2J\n\x1b[2Chi");
    screen.invalidate();
    // The view has not changed, so without invalidate() this frame would be empty.
    EXPECT_EQ(drawn(screen, view), "\x1b[H\x1b[2J\n\x1b[2Chi");
}

TEST(Renderer, PicturesTheRowsInUseAsTrimmedLines) {
    console::renderer screen(true);
    fakeView view;
    view.write(1, 1, "\xc9\xcd\xbb   ");
    view.write(3, 3, "\x1b]2;x");
    view.write(78, 4, "end");
    // The writes left this at 4. Row 5 is blank and adds the empty line at the end.
    view.used = 5;
    screen.picture(view);
    // Trailing spaces go but the 77 leading ones stay, and the escape byte in row 3 comes out as
    // its arrow, so the view's text cannot act as a terminal command.
    EXPECT_EQ(screen.output(), "╔═╗\r\n\r\n  ←]2;x\r\n" + std::string(77, ' ') + "end\r\n\r\n");

    console::renderer plain(false);
    plain.picture(view);
    EXPECT_EQ(plain.output(), "+=+\r\n\r\n  <]2;x\r\n" + std::string(77, ' ') + "end\r\n\r\n");
}

} // namespace
