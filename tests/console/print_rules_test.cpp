// The console's print rules for the bytes that do not simply stand in a
// cell, and the scroll: what a stage file with control characters in it, or
// text run past the bottom row, leaves on the view.
#include "console.h"
#include "virtual_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class printRules : public ::testing::Test {
  protected:
    void SetUp() override { dev.install(); }
    void TearDown() override { console::useDevice(nullptr); }
    console::virtualDevice dev;
};

void write(const std::string& bytes) {
    console::printf("%s", bytes.c_str());
}

TEST_F(printRules, BackspaceBlanksTheCellItMovesBackOntoAndStopsAtColumnOne) {
    struct backspaceCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> rows;
        int col, row;
    };
    const std::string eighty(80, 'x');
    const backspaceCase cases[] = {
        {"the cell moved back onto is blanked", "abc\b", {"ab"}, 3, 1},
        {"back over the whole text", "abc\b\b\b", {}, 1, 1},
        {"then the next character stands there", "abc\b\bZ", {"aZ"}, 3, 1},
        {"no further than column one", "ab\b\b\b\bZ", {"Z"}, 2, 1},
        {"column one of a later row does not go back up", "ab\ncd\r\b\bZ", {"ab", "Zd"}, 2, 2},
        {"nor does the column one a full row wrapped to", eighty + "\b", {eighty}, 1, 2},
        {"over the spaces of a tab", "a\t\bZ", {"a      Z"}, 9, 1},
        {"from the last column", std::string(79, '-') + "\b", {std::string(78, '-')}, 79, 1},
    };
    for (const backspaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        dev.install();
        write(c.bytes);
        EXPECT_EQ(dev.screen(), c.rows);
        EXPECT_EQ(console::view().cursorCol(), c.col);
        EXPECT_EQ(console::view().cursorRow(), c.row);
    }
}

TEST_F(printRules, EveryRowScrolledInStartsBlankHoweverLongTheTextRan) {
    // Far past the rows the text keeps, so that the rows scrolled in reuse
    // storage that once held text.
    for (int i = 0; i < 1000; ++i) {
        console::printf("line %d of the text\n", i);
    }
    EXPECT_EQ(dev.row(24).substr(0, 22), "line 999 of the text  ");
    EXPECT_EQ(dev.row(25), std::string(80, ' '));

    // By a line feed on the bottom row, and by writing its last cell.
    console::gotoxy(1, 25);
    console::putchar('\n');
    EXPECT_EQ(dev.row(25), std::string(80, ' '));
    console::gotoxy(80, 25);
    console::putchar('z');
    EXPECT_EQ(dev.row(24).back(), 'z');
    EXPECT_EQ(dev.row(25), std::string(80, ' '));
    console::gotoxy(1, 25);
    console::printf("%s", std::string(85, 'w').c_str());
    EXPECT_EQ(dev.row(24), std::string(80, 'w'));
    EXPECT_EQ(dev.row(25), std::string(5, 'w') + std::string(75, ' '));
    EXPECT_EQ(console::view().cursorCol(), 6);
    EXPECT_EQ(console::view().cursorRow(), 25);
}

} // namespace
