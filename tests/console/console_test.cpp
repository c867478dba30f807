#include "console/console.h"
#include "console/virtual_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// How the tests' own programs end.
constexpr console::ending ENDED{"ended", "The test ended"};

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { dev.install(); }
    console::virtualDevice dev;
};

// The cast keeps a byte such as '\xff' at 255; where char is signed it would otherwise reach
// putchar as -1.
void write(const std::string& bytes) {
    for (const char c : bytes) {
        console::putchar(static_cast<unsigned char>(c));
    }
}

struct WriteCase {
    const char* name;
    std::string bytes;
    // Blank rows at the bottom are left out as well, so an empty list stands for a blank view.
    std::vector<std::string> rows; // view rows, trailing blanks trimmed
    // Where the cursor stands after the last byte: "abc" fills columns 1 to 3 and leaves it at
    // column 4.
    int col;
    int row;
};

TEST_F(ConsoleTest, BytesLeaveTheRowsAndCursorTheConsoleRulesGive) {
    const std::string eighty(80, 'x');
    // Tab stops are at columns 1, 9, 17 and so on. In "a\tb" the tab goes from column 2 to 9, b
    // lands there and the cursor ends at 10; after 75 dashes the next stop would be column 81,
    // which is column 1 of the next row. A full row wraps as its last cell is written, so a line
    // feed after eighty characters moves down a second time and leaves an empty row.
    const std::vector<WriteCase> cases = {
        {"plain text", "abc", {"abc"}, 4, 1},
        {"line feed goes to column one", "ab\ncd", {"ab", "cd"}, 3, 2},
        {"carriage return only returns", "abc\rX", {"Xbc"}, 2, 1},
        {"backspace moves back and blanks", "abc\bd", {"abd"}, 4, 1},
        {"backspace at column one does nothing", "\bz", {"z"}, 2, 1},
        {"the cell backspace moves back onto is blanked", "abc\b", {"ab"}, 3, 1},
        {"backspace over the whole text", "abc\b\b\b", {}, 1, 1},
        {"backspace no further than column one", "ab\b\b\b\bZ", {"Z"}, 2, 1},
        {"backspace from the last column",
         std::string(79, '-') + "\b",
         {std::string(78, '-')},
         79,
         1},
        {"backspace over the spaces of a tab", "a\t\bZ", {"a      Z"}, 9, 1},
        {"backspace at column one of a later row does not go back up",
         "ab\ncd\r\b\bZ",
         {"ab", "Zd"},
         2,
         2},
        {"nor at the column one a full row wrapped to", eighty + "\b", {eighty}, 1, 2},
        {"tab reaches the next stop", "a\tb", {"a       b"}, 10, 1},
        {"tab from a stop goes a whole stop", "12345678\tz", {"12345678        z"}, 18, 1},
        {"255 is stored as a space",
         "a\xff"
         "b",
         {"a b"},
         4,
         1},
        {"the bell changes nothing", "a\ab", {"ab"}, 3, 1},
        {"control codes are stored", "\x1b[2J", {"\x1b[2J"}, 5, 1},
        // The console knows no escape sequences: the control bytes in them act as anywhere else.
        {"control bytes inside an escape sequence act",
         "\x1b[3\b1;\t5H\rX\nY",
         {"X[1;    5H", "Y"},
         2,
         2},
        {"so do 255 and the bell", "\x1b]0;\xff\a!", {"\x1b]0; !"}, 7, 1},
        {"eighty characters wrap at once", eighty, {eighty}, 1, 2},
        {"eighty characters then a line feed end two rows down",
         eighty + "\nz",
         {eighty, "", "z"},
         2,
         3},
        {"tab near the edge wraps to the next row",
         std::string(75, '-') + "\tq",
         {std::string(75, '-'), "q"},
         2,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the rows and cursor of the case before would carry over into this one.
        dev.install();
        write(c.bytes);
        EXPECT_EQ(dev.screen(), c.rows);
        EXPECT_EQ(console::view().cursorCol(), c.col);
        EXPECT_EQ(console::view().cursorRow(), c.row);
    }
}

TEST_F(ConsoleTest, BellSoundsOnceAndAfterTheDrawingBeforeIt) {
    write("ab");
    // Drawing alone hands nothing to the device; the bell then forces one handover of the "ab"
    // still pending.
    EXPECT_EQ(dev.presents, 0);
    write("\a");
    EXPECT_EQ(dev.bells, 1);
    EXPECT_EQ(dev.presents, 1);
}

TEST_F(ConsoleTest, PassingTheBottomRowScrollsTheViewOneRow) {
    // Rows 1 to 24 fill without scrolling; only the line feed after "row 25" is given on the
    // bottom row, so the view moves up by exactly one.
    for (int r = 1; r <= 25; ++r) {
        console::printf("row %d\n", r);
    }
    // The last line feed scrolled: row 1 is gone and the cursor stands on a fresh bottom row.
    EXPECT_EQ(dev.row(1).substr(0, 5), "row 2");
    EXPECT_EQ(dev.row(24).substr(0, 6), "row 25");
    EXPECT_EQ(dev.row(25), std::string(80, ' '));
    EXPECT_EQ(console::view().cursorRow(), 25);
    // Positions count from the new top.
    console::gotoxy(1, 1);
    console::putchar('#');
    EXPECT_EQ(dev.row(1).substr(0, 5), "#ow 2");
}

TEST_F(ConsoleTest, WritingTheLastCellOfTheViewScrollsAtOnce) {
    console::gotoxy(80, 25);
    console::putchar('z');
    // The z was written on row 25 and is found on row 24, because filling the last cell wraps the
    // cursor and the wrap scrolls.
    EXPECT_EQ(dev.row(24).back(), 'z');
    EXPECT_EQ(console::view().cursorCol(), 1);
    EXPECT_EQ(console::view().cursorRow(), 25);
}

TEST_F(ConsoleTest, TextKeepsItsLastFourHundredRows) {
    EXPECT_EQ(console::rowsKept(), 25);
    console::gotoxy(1, 25);
    // Each line feed on the bottom row adds one kept row: 25 + 374 = 399, one short of the limit.
    // The thousand lines that follow must then stop the count at 400.
    for (int i = 0; i < 374; ++i) {
        console::putchar('\n');
    }
    EXPECT_EQ(console::rowsKept(), 399);
    for (int i = 0; i < 1000; ++i) {
        console::printf("%d\n", i);
    }
    EXPECT_EQ(console::rowsKept(), 400);
    EXPECT_EQ(dev.row(24).substr(0, 3), "999");
    console::clrscr();
    EXPECT_EQ(console::rowsKept(), 25);
    EXPECT_TRUE(dev.screen().empty());
}

TEST_F(ConsoleTest, EveryRowScrolledInStartsBlankHoweverLongTheTextRan) {
    // Far past the rows the text keeps, so that the rows scrolled in reuse
    // storage that once held text.
    for (int i = 0; i < 1000; ++i) {
        console::printf("line %d of the text\n", i);
    }
    // The text is 20 characters long; the two blanks after it are compared too, so anything left
    // behind it in a reused row would show.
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
    // The first 80 characters fill row 25 and scroll it up to row 24; the other 5 start the new
    // bottom row and leave the cursor at column 6.
    console::printf("%s", std::string(85, 'w').c_str());
    EXPECT_EQ(dev.row(24), std::string(80, 'w'));
    EXPECT_EQ(dev.row(25), std::string(5, 'w') + std::string(75, ' '));
    EXPECT_EQ(console::view().cursorCol(), 6);
    EXPECT_EQ(console::view().cursorRow(), 25);
}

TEST_F(ConsoleTest, GotoxyClampsToTheView) {
    struct Case {
        int col, row, wantCol, wantRow;
    };
    // Column and row are clamped separately: 81,5 becomes 80,5 with its row untouched, while -7,0
    // is out of range in both and becomes 1,1.
    const Case cases[] = {
        {1, 1, 1, 1},  {80, 25, 80, 25}, {0, 5, 1, 5},       {81, 5, 80, 5},
        {-7, 0, 1, 1}, {40, 26, 40, 25}, {40, 1000, 40, 25},
    };
    for (const auto& c : cases) {
        console::gotoxy(c.col, c.row);
        EXPECT_EQ(console::view().cursorCol(), c.wantCol) << c.col << "," << c.row;
        EXPECT_EQ(console::view().cursorRow(), c.wantRow) << c.col << "," << c.row;
    }
}

TEST_F(ConsoleTest, FormattedAndLineOutputWriteAtTheCursor) {
    console::gotoxy(3, 2);
    // The result is the number of characters written: "Lives = 3; Score = 0" has 20.
    EXPECT_EQ(console::printf("Lives = %u; Score = %u", 3u, 0u), 20);
    console::gotoxy(1, 4);
    console::puts("QUORVEX");
    EXPECT_EQ(console::view().cursorCol(), 1);
    EXPECT_EQ(console::view().cursorRow(), 5);
    // Longer than three rows, to show that formatted text is neither cut at the edge nor at 255
    // characters: 300 = 3 * 80 + 60, on rows 6 to 9.
    const std::string wide(300, 'w');
    console::gotoxy(1, 6);
    console::printf("%s", wide.c_str());
    EXPECT_EQ(dev.screen(),
              (std::vector<std::string>{"", "  Lives = 3; Score = 0", "", "QUORVEX", "",
                                        std::string(80, 'w'), std::string(80, 'w'),
                                        std::string(80, 'w'), std::string(60, 'w')}));
}

TEST_F(ConsoleTest, ClearBlanksAndHomes) {
    console::gotoxy(10, 10);
    write("junk");
    console::clrscr();
    EXPECT_TRUE(dev.screen().empty());
    EXPECT_EQ(console::view().cursorCol(), 1);
    EXPECT_EQ(console::view().cursorRow(), 1);
    EXPECT_EQ(console::view().rowsInUse(), 0);
}

// Moving the cursor does not count as use, and a later write higher up does not lower the number:
// row 12 still decides after the write on row 3.
TEST_F(ConsoleTest, RowsInUseFollowTheLowestRowWritten) {
    console::gotoxy(5, 12);
    EXPECT_EQ(console::view().rowsInUse(), 0);
    console::putchar('x');
    EXPECT_EQ(console::view().rowsInUse(), 12);
    console::gotoxy(5, 3);
    console::putchar('x');
    EXPECT_EQ(console::view().rowsInUse(), 12);
}

// Moving the cursor and reading the clock or the time leave the device closed, so a program may do
// these first without opening it.
TEST_F(ConsoleTest, DeviceOpensAtTheFirstOutputOrKeyCallOnly) {
    console::gotoxy(2, 2);
    console::clock();
    console::time(nullptr);
    EXPECT_FALSE(dev.opened);
    console::kbhit();
    EXPECT_TRUE(dev.opened);
}

TEST_F(ConsoleTest, DrawingReachesTheDeviceAtTheKeyTestOrAfterAMillisecondOfReadings) {
    struct Case {
        const char* name;
        // w: draw a cell, l: clear, b: ring the bell, c: read the clock, +: clock on by 1 ms,
        // k: kbhit, g: getch, x: exit.
        const char* steps;
        int presents;
    };
    const Case cases[] = {
        {"a key test hands drawing over", "wk", 1},
        {"a clear is drawing too", "lk", 1},
        {"so does reading a key", "wg", 1},
        {"so does exit", "wx", 1},
        {"nothing drawn, nothing handed over", "ck+c++ck", 0},
        {"readings in the same millisecond keep it", "wcccc", 0},
        {"readings a millisecond apart keep it", "wc+c", 0},
        {"readings more than a millisecond apart hand it over", "wc++c", 1},
        {"the wait counts from the first reading after the drawing", "c++wc+c", 0},
        {"drawing handed over is not handed again", "wc++cc++ck", 1},
        {"drawing after a handover waits afresh", "wc++cwc+c", 1},
        {"a bell hands over what was drawn before it", "wb", 1},
        {"the bell itself goes out at the next key test", "wbwk", 2},
        {"a bell alone waits as drawing does", "bc+cc+c", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev.install();
        dev.presents = 0;
        dev.scriptKey(0, 'q');
        for (const char* step = c.steps; *step != '\0'; ++step) {
            switch (*step) {
            case 'w':
                write("#");
                break;
            case 'l':
                console::clrscr();
                break;
            case 'b':
                write("\a");
                break;
            case 'c':
                console::clock();
                break;
            case '+':
                dev.advance(1);
                break;
            case 'k':
                console::kbhit();
                break;
            case 'g':
                console::getch();
                break;
            case 'x':
                EXPECT_THROW(console::exit(0, ENDED), console::exitCalled);
                break;
            }
        }
        EXPECT_EQ(dev.presents, c.presents);
    }
}

TEST_F(ConsoleTest, GeneratorFollowsItsFormula) {
    struct Case {
        unsigned seed;
        std::vector<int> draws;
    };
    // state = state * 22695477 + 1 (mod 2^32); result = (state >> 16) & 0x7FFF
    const Case cases[] = {
        {0, {0, 346, 130, 10982}},
        {1, {346, 130, 10982, 1090}},
        {12345, {15301, 24996, 10921, 23577}},
        {0x1234FFFF, {19674, 22826, 13739, 4027}}, // only the low 16 bits seed
    };
    for (const auto& c : cases) {
        console::srand(c.seed);
        std::vector<int> got;
        for (std::size_t i = 0; i < c.draws.size(); ++i) {
            got.push_back(console::rand());
        }
        EXPECT_EQ(got, c.draws) << "seed " << c.seed;
    }
}

// '@' and '[' are the neighbours of 'A' and 'Z' in ASCII and catch a range that is one too wide;
// 0xC4 shows that letters beyond ASCII are left alone.
TEST_F(ConsoleTest, ToLowerChangesOnlyCapitalLetters) {
    EXPECT_EQ(console::tolower('A'), 'a');
    EXPECT_EQ(console::tolower('Z'), 'z');
    EXPECT_EQ(console::tolower('W'), 'w');
    EXPECT_EQ(console::tolower('a'), 'a');
    EXPECT_EQ(console::tolower('@'), '@');
    EXPECT_EQ(console::tolower('['), '[');
    EXPECT_EQ(console::tolower(27), 27);
    EXPECT_EQ(console::tolower(0xC4), 0xC4);
}

TEST_F(ConsoleTest, KeysQueueUpToSixtyFourAndArriveInOrder) {
    std::string flood;
    for (int i = 0; i < 100; ++i) {
        flood += static_cast<char>('0' + i % 10);
    }
    // All 100 keys are due at once. The queue keeps the first 64 and the other 36 are lost, not
    // delivered later as room appears.
    dev.scriptKeys(0, flood);
    // A key test does not take the key: the first one must still be the first that getch returns
    // below.
    EXPECT_EQ(console::kbhit(), 1);
    std::string got;
    while (console::kbhit()) {
        got += static_cast<char>(console::getch());
    }
    EXPECT_EQ(got, flood.substr(0, 64));
}

TEST_F(ConsoleTest, KbhitNeverWaitsAndGetchWaitsForTheNextKey) {
    dev.scriptKey(500, 'w');
    EXPECT_EQ(console::kbhit(), 0);
    EXPECT_EQ(console::clock(), 0);
    // The key is due at 500 ms, so waiting for it moves the device's clock from 0 to 500. The next
    // getch has no key left to wait for and throws instead of hanging the test.
    EXPECT_EQ(console::getch(), 'w');
    EXPECT_EQ(console::clock(), 500);
    EXPECT_THROW(console::getch(), console::runawayGame);
}

TEST_F(ConsoleTest, ExitIsHandedToTheDeviceWithItsStatusAndHowTheProgramEnded) {
    EXPECT_EQ(dev.endedAs, "");
    try {
        console::exit(-1, ENDED);
        FAIL() << "exit returned";
    } catch (const console::exitCalled& e) {
        EXPECT_EQ(e.status, -1);
    }
    EXPECT_EQ(dev.endedAs, ENDED.name);
    dev.install();
    EXPECT_EQ(dev.endedAs, "") << "a console started afresh has not ended";
}

} // namespace
