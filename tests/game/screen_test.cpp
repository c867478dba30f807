// The playfield: reading stage files, the wall test, random placement and the
// corridor probe, on the virtual console in a scratch directory.
#include "console/virtual_device.h"
#include "game/screen.h"
#include "support/scratch_folder.h"
#include "support/stage_faults.h"
#include "support/stage_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using support::writeFile;

class screenTest : public ::testing::Test {
  protected:
    void SetUp() override { dev.install(); }
    void TearDown() override { console::useDevice(nullptr); }

    // The exit status the call ends with; a call that returns fails the test.
    static int exitStatus(const std::function<void()>& call) {
        try {
            call();
        } catch (const console::exitCalled& e) {
            return e.status;
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }

    // Row string y as stored, all scCols + 2 bytes of it.
    static std::string stored(const screenCls& scrn, int y) {
        return std::string(scrn.scr[y], scrn.scCols + 2u);
    }

    support::scratchFolder scratch{"screen"};
    console::virtualDevice dev;
};

// A 24x79 maze whose rows all differ, for the header forms.
std::vector<std::string> bigMaze() {
    std::vector<std::string> rows;
    for (int y = 0; y < 24; ++y) {
        std::string row = "#" + std::string(77, ' ') + "#";
        row[static_cast<std::size_t>(y) * 3 + 2] = '#';
        rows.push_back(row);
    }
    return rows;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

struct readerCase {
    const char* what;
    std::string file;
    int rows;
    int cols;
    // Each row string as stored, before its zero padding.
    std::vector<std::string> stored;
    // The view, trailing blanks and empty rows removed.
    std::vector<std::string> picture;
};

std::vector<readerCase> readerCases() {
    const std::vector<std::string> big = bigMaze();
    std::vector<std::string> bigStored;
    for (const std::string& row : big) {
        bigStored.push_back(row + "\n");
    }
    return {
        {"header on one line", "24 79\n" + joined(big), 24, 79, bigStored, big},
        {"header on two lines", "24\n79\n" + joined(big), 24, 79, bigStored, big},
        {"hexadecimal and octal", "0x18 0117\n" + joined(big), 24, 79, bigStored, big},
        {"signs and leading white space", " \n\t+24\n +0X4f\n" + joined(big), 24, 79, bigStored,
         big},
        {"lines of exactly the width", "2 3\n# #\n###\n", 2, 3, {"# #\n", "###\n"}, {"# #", "###"}},
        {"CR-LF line ends", "2 3\r\n# #\r\n###\r\n", 2, 3, {"# #\n", "###\n"}, {"# #", "###"}},
        {"carriage returns anywhere",
         "\r2\r 3\r\n#\r #\n#\r\r##\n",
         2,
         3,
         {"# #\n", "###\n"},
         {"# #", "###"}},
        {"space after the column count", "2 3 \n# #\n###\n", 2, 3, {"\n", "# #\n"}, {"", "# #"}},
        {"line one longer than the width", "2 3\n#  #\n###\n", 2, 3, {"#  #", "\n"}, {"#  #"}},
        {"line much longer than the width",
         "2 3\n# ### \n###\n",
         2,
         3,
         {"# ##", "# \n"},
         {"# ###"}},
        {"short line", "2 4\n# \n####\n", 2, 4, {"# \n", "####\n"}, {"#", "####"}},
        {"missing lines", "3 3\n# #\n", 3, 3, {"# #\n", "", ""}, {"# #"}},
        {"last line without a line end", "2 3\n# #\n###", 2, 3, {"# #\n", "###"}, {"# #", "###"}},
        {"the only free cell in a last line without a line end",
         "2 3\n###\n# #",
         2,
         3,
         {"###\n", "# #"},
         {"###", "# #"}},
        {"the only free cell in the row the file ends in",
         "3 3\n###\n #",
         3,
         3,
         {"###\n", " #", ""},
         {"###", " #"}},
        {"Ctrl-Z ends the file", "2 3\n# #\n#\x1A##\n", 2, 3, {"# #\n", "#"}, {"# #", "#"}},
        {"rows first, then columns",
         "3 10\n#   ##   #\n##########\n# ###### #\n",
         3,
         10,
         {"#   ##   #\n", "##########\n", "# ###### #\n"},
         {"#   ##   #", "##########", "# ###### #"}},
    };
}

TEST_F(screenTest, ReadsStageFilesAsText) {
    for (const readerCase& c : readerCases()) {
        SCOPED_TRACE(c.what);
        dev.install();
        writeFile("stage_1.txt", c.file);
        const screenCls scrn;
        EXPECT_EQ(scrn.stage, 1);
        ASSERT_EQ(scrn.scRows, c.rows);
        ASSERT_EQ(scrn.scCols, c.cols);
        for (int y = 0; y < c.rows; ++y) {
            std::string padded = c.stored[static_cast<std::size_t>(y)];
            padded.resize(static_cast<std::size_t>(c.cols) + 2, '\0');
            EXPECT_EQ(stored(scrn, y), padded) << "row " << y;
        }
        EXPECT_EQ(dev.screen(), c.picture);
    }
}

TEST_F(screenTest, CellsOfSplitAndMissingLinesAreWall) {
    // Row 0 is "#  " plus a fourth character outside the grid; row 1 the
    // line feed left over; row 2 never read.
    writeFile("stage_1.txt", "3 3\n#  #\n");
    const screenCls scrn;
    const std::vector<std::string> expected = {"#  ", "###", "###"};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(scrn.onWall(x, y), expected[y][x] == '#' ? 1 : 0) << x << "," << y;
        }
    }
}

struct refusalCase {
    const char* what;
    std::string file;
    std::string fault;
};

TEST_F(screenTest, RefusesFilesItCannotPlay) {
    const char* noHeader = "the file does not begin with the row and column counts";
    const char* empty = "the maze has no rows or no columns";
    const std::string tooLong = support::tooManyRowsOrColumns();
    const std::string tooLarge = support::tooManyCells();
    const std::string most = std::to_string(stage::MAX_ROWS);
    const std::string pastMost = std::to_string(stage::MAX_ROWS + 1);
    const char* noFree = "no free cell in the maze";
    const std::vector<refusalCase> cases = {
        {"empty file", "", noHeader},
        {"only carriage returns", "\r\r\r", noHeader},
        {"no number", "rows 3\n", noHeader},
        {"one number only", "3\n", noHeader},
        {"second count not a number", "3 x\n# #\n", noHeader},
        {"zero rows", "0 5\n", empty},
        {"zero columns", "5 0\n\n\n", empty},
        {"negative rows", "-3 5\n", empty},
        {"negative columns", "3 -0x5\n", empty},
        {"rows past signed 16 bits", pastMost + " 3\n", tooLong},
        {"columns past signed 16 bits", "3 " + pastMost + "\n", tooLong},
        {"counts that wrap to small ones", "0x100000001 3\n # \n", tooLong},
        {"counts that wrap to small ones in 32 bits", "4294967297 3\n # \n", tooLong},
        {"counts that wrap to negative ones in 32 bits", "3 2147483651\n # \n", tooLong},
        {"too many cells", most + " " + most + "\n", tooLarge},
        {"row strings one row too many", "8 " + most + "\n", tooLarge},
        // Placing an actor on its one free cell took seconds.
        {"too many cells to find a free one among", "3333 3272\n \n", tooLarge},
        {"all wall", "2 3\n###\n###\n", noFree},
        {"no grid lines", "2 3\n", noFree},
        {"space only outside the grid", "1 2\n## \n", noFree},
        {"space only after a Ctrl-Z", "1 3\n#\x1A #\n", noFree},
    };
    for (const refusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        dev.install();
        writeFile("stage_1.txt", c.file);
        EXPECT_EQ(exitStatus([] { screenCls scrn; }), 1);
        EXPECT_EQ(dev.screen(), std::vector<std::string>{"stage_1.txt: " + c.fault});
    }
}

TEST_F(screenTest, TakesTheLargestMazesTheLimitsAllow) {
    struct size {
        const char* what;
        int rows, cols;
    };
    const size sizes[] = {
        {"row strings of exactly the limit", 256, 1022},
        {"the most rows", static_cast<int>(stage::MAX_ROWS), 6},
        {"the most columns", 7, static_cast<int>(stage::MAX_COLS)},
    };
    for (const size& c : sizes) {
        SCOPED_TRACE(c.what);
        dev.install();
        std::string text = std::to_string(c.rows) + " " + std::to_string(c.cols) + "\n";
        for (int y = 0; y < c.rows; ++y) {
            text += std::string(static_cast<std::size_t>(c.cols) - 1, '#') + (y == 0 ? " " : "#");
            text += "\n";
        }
        writeFile("stage_1.txt", text);
        const screenCls scrn;
        EXPECT_EQ(scrn.scRows, c.rows);
        EXPECT_EQ(scrn.scCols, c.cols);
        EXPECT_EQ(scrn.onWall(c.cols - 1, 0), 0);
    }
}

TEST_F(screenTest, RefusalAtALaterStageNamesItsFileAndKeepsTheGrid) {
    writeFile("stage_1.txt", "1 3\n# #\n");
    writeFile("stage_3.txt", "2 2\n##\n##\n");
    screenCls scrn;
    scrn.stage = 3;
    EXPECT_EQ(exitStatus([&] { scrn.LoadStage(); }), 1);
    EXPECT_EQ(dev.screen(), std::vector<std::string>{"stage_3.txt: no free cell in the maze"});
    EXPECT_EQ(scrn.scRows, 1);
    EXPECT_EQ(scrn.scCols, 3);
    EXPECT_EQ(stored(scrn, 0), std::string("# #\n\0", 5));
}

TEST_F(screenTest, MissingFirstStageEndsSilently) {
    EXPECT_EQ(exitStatus([] { screenCls scrn; }), 0);
    EXPECT_FALSE(dev.opened);
}

TEST_F(screenTest, UnreadableFirstStageIsTroubleReading) {
    // A regular file to look at, whose first page the reader cannot read.
    std::filesystem::create_symlink("/proc/self/mem", "stage_1.txt");
    EXPECT_EQ(exitStatus([] { screenCls scrn; }), 1);
    EXPECT_EQ(dev.screen(), std::vector<std::string>{"Trouble reading file"});
}

TEST_F(screenTest, MissingLaterStageChangesNothing) {
    writeFile("stage_1.txt", "2 3\n# #\n###\n");
    screenCls scrn;
    scrn.stage = 2;
    EXPECT_EQ(scrn.LoadStage(), 1);
    EXPECT_EQ(scrn.scRows, 2);
    EXPECT_EQ(scrn.scCols, 3);
    EXPECT_EQ(stored(scrn, 1), std::string("###\n\0", 5));
    EXPECT_EQ(dev.screen(), (std::vector<std::string>{"# #", "###"}));
}

TEST_F(screenTest, LaterStagesReplaceTheGridAndThePicture) {
    // Growing and then shrinking: the old grid must go with its own row count.
    writeFile("stage_1.txt", "2 3\n# #\n###\n");
    writeFile("stage_2.txt", "4 5\n#####\n#   #\n# # #\n#####\n");
    writeFile("stage_3.txt", "1 4\n#  #\n");
    screenCls scrn;
    scrn.stage = 2;
    ASSERT_EQ(scrn.LoadStage(), 0);
    EXPECT_EQ(dev.screen(), (std::vector<std::string>{"#####", "#   #", "# # #", "#####"}));
    scrn.stage = 3;
    ASSERT_EQ(scrn.LoadStage(), 0);
    EXPECT_EQ(scrn.scRows, 1);
    EXPECT_EQ(scrn.scCols, 4);
    EXPECT_EQ(dev.screen(), std::vector<std::string>{"#  #"});
    EXPECT_EQ(console::view().cursorRow(), 2);
    EXPECT_EQ(console::view().cursorCol(), 1);
}

TEST_F(screenTest, StageNamesFollowTheCharacterCodes) {
    writeFile("stage_1.txt", "1 3\n# #\n");
    screenCls scrn;
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "stage_1.txt"},  {9, "stage_9.txt"},     {10, "stage_:.txt"},
        {11, "stage_;.txt"}, {0x101, "stage_1.txt"}, {0xCF, "stage_\xFF.txt"},
    };
    for (const auto& [stage, name] : cases) {
        scrn.stage = static_cast<std::uint16_t>(stage);
        EXPECT_EQ(std::string(scrn.GetStageName()), name) << stage;
    }
    // One buffer, rewritten by each call.
    EXPECT_EQ(scrn.GetStageName(), scrn.GetStageName());
}

// Seven columns, four rows: a corridor along row 2 with a niche above column 4.
const char* const nicheMaze = "4 7\n"
                              "#######\n"
                              "#### ##\n"
                              "#     #\n"
                              "#######\n";

TEST_F(screenTest, WallTest) {
    writeFile("stage_1.txt", nicheMaze);
    const screenCls scrn;
    struct cell {
        int x, y;
        int wall;
    };
    const std::vector<cell> cases = {
        {-1, 0, 0xFF}, {0, -1, 0xFF}, {7, 0, 0xFF}, {0, 4, 0xFF}, {-65536, 0, 0xFF}, {0, 0, 1},
        {6, 3, 1},     {3, 1, 1},     {4, 1, 0},    {1, 2, 0},    {5, 2, 0},
    };
    for (const cell& c : cases) {
        EXPECT_EQ(static_cast<unsigned char>(scrn.onWall(c.x, c.y)), c.wall) << c.x << "," << c.y;
    }
}

TEST_F(screenTest, RandomCellIsTheOnlyFreeOne) {
    writeFile("stage_1.txt", "3 4\n####\n## #\n####\n");
    screenCls scrn;
    console::srand(1998);
    for (int i = 0; i < 20; ++i) {
        std::int16_t x = -1;
        std::int16_t y = -1;
        scrn.getRndCoords(x, y);
        EXPECT_EQ(x, 2);
        EXPECT_EQ(y, 1);
    }
}

TEST_F(screenTest, RandomCellReachesTheFarEndOfTheWidestGrid) {
    // The widest grid the game plays; its one free cell is the last column.
    const auto cols = static_cast<std::size_t>(stage::MAX_COLS);
    writeFile("stage_1.txt",
              "1 " + std::to_string(cols) + "\n" + std::string(cols - 1, '#') + " \n");
    screenCls scrn;
    std::int16_t x = -1;
    std::int16_t y = -1;
    scrn.getRndCoords(x, y);
    EXPECT_EQ(x, stage::MAX_COLS - 1);
    EXPECT_EQ(y, 0);
}

TEST_F(screenTest, RandomCellTakesXFromTheFirstDraw) {
    writeFile("stage_1.txt", nicheMaze);
    screenCls scrn;
    // Seed 5 draws 1731, 32036 (cell (2, 0), wall), 21622, 27059 ((6, 3), wall),
    // 21151, 21729 ((4, 1), free), then 26739. Taking y first would give (4, 2).
    console::srand(5);
    std::int16_t x = -1;
    std::int16_t y = -1;
    scrn.getRndCoords(x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(console::rand(), 26739);
}

struct probeCase {
    int x, y, addx, addy;
    int result;
};

TEST_F(screenTest, DeadEndOnTheNicheMaze) {
    writeFile("stage_1.txt", nicheMaze);
    const screenCls scrn;
    const std::vector<probeCase> cases = {
        {1, 2, 1, 0, 0},  // along the corridor to the niche
        {5, 2, -1, 0, 0}, // the first cell has the niche beside it
        {4, 2, 0, -1, 1}, // up into the niche
        {4, 2, 1, 0, 1},  // one free cell, then wall
        {1, 2, -1, 0, 1}, {1, 2, 0, 1, 1}, {1, 2, 0, -1, 1}, // straight into wall
        {4, 1, 0, 1, 0},                                     // out of the niche onto the corridor
    };
    for (const probeCase& c : cases) {
        EXPECT_EQ(scrn.DeadEnd(c.x, c.y, c.addx, c.addy), c.result)
            << "from " << c.x << "," << c.y << " by " << c.addx << "," << c.addy;
    }
}

TEST_F(screenTest, DeadEndAtTheEdgeOfTheGrid) {
    // A corridor up column 2 to the top edge, and one along row 2 to the right edge.
    writeFile("stage_1.txt", "5 6\n"
                             "## ###\n"
                             "## ###\n"
                             "#     \n"
                             "## ###\n"
                             "######\n");
    const screenCls scrn;
    const std::vector<probeCase> cases = {
        {2, 2, 0, -1, 1}, // up and out over the top edge
        {2, 0, 0, -1, 1}, // from the top row outwards
        {3, 2, 1, 0, 1},  // right and out over the right edge
        {5, 2, 1, 0, 1},  // from the last column outwards
        {2, 0, 0, 1, 0},  // down to the crossing
        {1, 2, 1, 0, 0},  // onto the crossing, free above and below
        {2, 1, 0, 1, 0},  // the crossing has free cells on both sides
        {2, 2, 0, 1, 1},  // one cell down, then the bottom wall
    };
    for (const probeCase& c : cases) {
        EXPECT_EQ(scrn.DeadEnd(c.x, c.y, c.addx, c.addy), c.result)
            << "from " << c.x << "," << c.y << " by " << c.addx << "," << c.addy;
    }
}

} // namespace
