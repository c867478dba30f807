// One small stage file per thing the checker tells of: the lines it prints,
// each with its line and column, and the exit status.
#include "check_fixture.h"

#include "check/analysis.h"

#include <cstdint>
#include <cstdio>

namespace {

using namespace support;

struct fixture {
    const char* what;
    std::string file;
    std::vector<std::string> said;
    int status;
};

// Five rows of six: a room of twelve free cells, clean.
const std::string room = "######\n"
                         "#    #\n"
                         "#    #\n"
                         "#    #\n"
                         "######\n";

std::string rows(int n, const std::string& row) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += row + "\n";
    }
    return text;
}

std::vector<fixture> fixtures() {
    const std::string f = "stage_1.txt:";
    const std::string tooLarge = fileTooLarge();
    const std::string most = std::to_string(stage::MAX_COLS);
    return {
        {"a clean room", "5 6\n" + room, {}, 0},
        {"header with a row too many",
         "6 6\n" + room,
         {f + "1:1: warning: the header says 6 rows, but 5 follow"},
         2},
        {"header with a column too many",
         "5 7\n" + room,
         {f + "1:3: warning: the header says 7 columns, but the longest row has 6",
          f + "2:7: warning: row 1 is 6 columns wide, fewer than the 7 of the header: the game "
              "fills the last 1 with wall",
          f + "3:7: warning: row 2 is 6 columns wide, fewer than the 7 of the header: the game "
              "fills the last 1 with wall",
          f + "4:7: warning: row 3 is 6 columns wide, fewer than the 7 of the header: the game "
              "fills the last 1 with wall",
          f + "5:7: warning: row 4 is 6 columns wide, fewer than the 7 of the header: the game "
              "fills the last 1 with wall",
          f + "6:7: warning: row 5 is 6 columns wide, fewer than the 7 of the header: the game "
              "fills the last 1 with wall"},
         2},
        {"last row too long",
         "5 6\n######\n#    #\n#    #\n#    #\n#######\n",
         {f + "1:3: warning: the header says 6 columns, but the longest row has 7",
          f + "6:7: warning: row 5 is 7 columns wide, more than the 6 of the header: the game "
              "plays the first 6 and never reads the rest"},
         2},
        {"last row much too long",
         "5 6\n######\n#    #\n#    #\n#    #\n#########\n",
         {f + "1:3: warning: the header says 6 columns, but the longest row has 9",
          f + "6:7: warning: row 5 is 9 columns wide, more than the 6 of the header: the game "
              "plays the first 6 and never reads the rest"},
         2},
        {"a row one too long: its line end is a row of wall, which cuts the room",
         "5 6\n######\n#    ##\n#    #\n#    #\n######\n",
         {f + "1:3: warning: the header says 6 columns, but the longest row has 7",
          f + "3:2: warning: part 2: 4 free cells cut off from the 8 of the largest part; the "
              "free cells fall in 2 parts, of 8 and 4 cells",
          f + "3:2: note: 4 free cells in straight blind alleys, which the aliens' probe turns "
              "back from (--map marks them)",
          f + "3:7: warning: row 2 is 7 columns wide, more than the 6 of the header: the game "
              "drops its last byte and reads its line end as a row of wall"},
         2},
        {"a row much too long: the rest is a row of its own",
         "5 6\n######\n#    #\n#    #  #\n#    #\n######\n",
         {f + "1:3: warning: the header says 6 columns, but the longest row has 9",
          f + "4:7: warning: row 3 is 9 columns wide, more than the 6 of the header: the game "
              "drops column 7 and reads the rest as a row of its own",
          f + "4:8: warning: part 2: 1 free cell cut off from the 8 of the largest part; the "
              "free cells fall in 3 parts, of 8, 4 and 1 cells",
          f + "5:2: warning: part 3: 4 free cells cut off from the 8 of the largest part; the "
              "free cells fall in 3 parts, of 8, 4 and 1 cells",
          f + "5:2: note: 4 free cells in straight blind alleys, which the aliens' probe turns "
              "back from (--map marks them)"},
         2},
        {"an empty row splits the room in two",
         "5 6\n######\n#    #\n\n#    #\n######\n",
         {f + "3:2: note: 8 free cells in straight blind alleys, which the aliens' probe turns "
              "back from (--map marks them)",
          f + "4:1: warning: row 3 is empty: the game fills it with wall",
          f + "5:2: warning: part 2: 4 free cells cut off from the 4 of the largest part; the "
              "free cells fall in 2 parts, of 4 and 4 cells"},
         2},
        {"a short row",
         "5 6\n######\n#   \n#    #\n#    #\n######\n",
         {f + "3:5: warning: row 2 is 4 columns wide, fewer than the 6 of the header: the game "
              "fills the last 2 with wall"},
         2},
        {"a tab",
         "5 6\n######\n#\t   #\n#    #\n#    #\n######\n",
         {f + "3:2: warning: a tab (byte 0x09) in the maze: the game takes it as wall"},
         2},
        {"control bytes",
         "5 6\n######\n#\x01 \x7f #\n#    #\n#    #\n######\n",
         {f + "3:2: warning: the control byte 0x01 in the maze: the game takes it as wall, and 1 "
              "more in this row",
          f + "3:3: note: 2 free cells in straight blind alleys, which the aliens' probe turns "
              "back from (--map marks them)"},
         2},
        {"a zero byte",
         std::string("5 6\n######\n#  \0 #\n#    #\n#    #\n######\n", 39),
         {f + "3:4: warning: the control byte 0x00 in the maze: the game takes it as wall",
          f + "3:5: note: 1 free cell in straight blind alleys, which the aliens' probe turns "
              "back from (--map marks them)"},
         2},
        {"a byte above 127",
         "5 6\n######\n#\xff   #\n#    #\n#    #\n######\n",
         {f + "3:2: warning: the non-ASCII byte 0xFF in the maze: the game takes it as wall"},
         2},
        {"a UTF-8 character",
         "5 6\n######\n#\xc3\xa9  #\n#    #\n#    #\n######\n",
         {f + "3:2: warning: the UTF-8 character U+00E9 (bytes 0xC3 0xA9) in the maze: the game "
              "takes each of its bytes as wall"},
         2},
        {"no UTF-8: an overlong form",
         "5 6\n######\n#\xc0\xaf  #\n#    #\n#    #\n######\n",
         {f + "3:2: warning: the non-ASCII byte 0xC0 in the maze: the game takes it as wall, and "
              "1 more in this row"},
         2},
        {"a UTF-8 block for a wall",
         "5 8\n########\n#  \xe2\x96\x88 #\n#      #\n#      #\n########\n",
         {f + "3:4: warning: the UTF-8 character U+2588 (bytes 0xE2 0x96 0x88) in the maze: the "
              "game takes each of its bytes as wall",
          f + "3:7: note: 1 free cell in straight blind alleys, which the aliens' probe turns "
              "back from (--map marks them)"},
         2},
        {"three parts",
         "5 9\n#########\n#  #   ##\n#  #   # \n#  #   ##\n#########\n",
         {f + "3:2: warning: part 2: 6 free cells cut off from the 9 of the largest part; the "
              "free cells fall in 3 parts, of 9, 6 and 1 cells",
          f + "4:9: warning: part 3: 1 free cell cut off from the 9 of the largest part; the free "
              "cells fall in 3 parts, of 9, 6 and 1 cells"},
         2},
        {"a blind alley is only a note",
         "6 6\n### ##\n### ##\n#    #\n#    #\n#    #\n######\n",
         {f + "2:4: note: 2 free cells in straight blind alleys, which the aliens' probe turns "
              "back from (--map marks them)"},
         0},
        {"too many rows for 80x24",
         "24 6\n######\n" + rows(22, "#    #") + "######\n",
         {f + "1:1: warning: the maze does not fit a 80x24 terminal with its status line: it "
              "needs 80x25"},
         2},
        {"too many columns for 80x24",
         "4 80\n" + rows(1, std::string(80, '#')) + rows(2, "#" + std::string(78, ' ') + "#") +
             rows(1, std::string(80, '#')),
         {f + "1:3: warning: the maze does not fit a 80x24 terminal with its status line: it "
              "needs 81x5, and the game's console is 80 columns wide, so its rows wrap"},
         2},
        {"23 rows of 79 fit", "23 79\n" + rows(23, "#" + std::string(77, ' ') + "#"), {}, 0},
        {"too few free cells",
         "4 5\n#####\n#   #\n#   #\n#####\n",
         {f + "1:1: warning: only 6 free cells: the ship and six aliens need 7"},
         2},
        {"columns count carriage returns, as the file has them",
         "5 6\r\n######\r\n#\r\t   #\r\n#    #\r\n#    #\r\n######\r\n",
         {f + "3:3: warning: a tab (byte 0x09) in the maze: the game takes it as wall"},
         2},
        {"a Ctrl-Z in a row",
         "5 6\n######\n#    #\n#    #\n#  \x1A #\n######\n",
         {f + "1:1: warning: the header says 5 rows, but 4 follow before a Ctrl-Z",
          f + "5:4: warning: a Ctrl-Z (byte 0x1A) ends the file here: the game reads nothing "
              "after it, and fills the last 3 cells of row 4 and row 5 with wall"},
         2},
        {"a Ctrl-Z in the first row",
         "3 6\n#   \x1A#\n#    #\n######\n",
         {f + "1:1: warning: the header says 3 rows, but 1 follows before a Ctrl-Z",
          f + "1:1: warning: only 3 free cells: the ship and six aliens need 7",
          f + "1:3: warning: the header says 6 columns, but the longest row has 4",
          f + "2:2: note: 3 free cells in straight blind alleys, which the aliens' probe turns "
              "back from (--map marks them)",
          f + "2:5: warning: a Ctrl-Z (byte 0x1A) ends the file here: the game reads nothing "
              "after it, and fills the last 2 cells of row 1 and rows 2 to 3 with wall"},
         2},
        {"a Ctrl-Z in a row after those the game reads",
         "5 6\n" + room + "#  \x1A #\n",
         {f + "1:1: warning: the header says 5 rows, but 6 follow before a Ctrl-Z"},
         2},
        {"a Ctrl-Z where a row begins",
         "5 6\n######\n#    #\n#    #\n#    #\n\x1A######\n",
         {f + "1:1: warning: the header says 5 rows, but 4 follow before a Ctrl-Z",
          f + "6:1: warning: a Ctrl-Z (byte 0x1A) ends the file here: the game reads nothing "
              "after it, and fills row 5 with wall"},
         2},
        {"a Ctrl-Z just after the last row's cells",
         "5 6\n" + room.substr(0, room.size() - 1) + "\x1A and more\n",
         {},
         0},
        {"counts too small for a free cell",
         "2 6\n######\n######\n#    #\n######\n",
         {f + " no free cell in the maze", f + "1:1: note: the header says 2 rows, but 4 follow"},
         1},
        {"counts too large for the game",
         "30000 " + most + "\n" + room,
         {f + " " + tooManyCells(), f + "1:1: note: the header says 30000 rows, but 5 follow",
          f + "1:7: note: the header says " + most + " columns, but the longest row has 6"},
         1},
        {"a Ctrl-Z before any free cell",
         "3 6\n######\n#\x1A   #\n######\n",
         {f + " no free cell in the maze",
          f + "1:1: note: the header says 3 rows, but 2 follow before a Ctrl-Z",
          f + "3:2: note: a Ctrl-Z (byte 0x1A) ends the file here: the game reads nothing after "
              "it"},
         1},
        {"a Ctrl-Z in the first row under counts the game refuses",
         "0 6\n#  \x1A  #\n######\n",
         {f + " the maze has no rows or no columns",
          f + "1:1: note: the header says 0 rows, but 1 follows before a Ctrl-Z",
          f + "1:3: note: the header says 6 columns, but the longest row has 3"},
         1},
        {"a Ctrl-Z in the counts",
         "5\x1A 6\n" + room,
         {f + " the file does not begin with the row and column counts",
          f + "1:2: note: a Ctrl-Z (byte 0x1A) ends the file here: the game reads nothing after "
              "it"},
         1},
        {"a count 32 bits wrap to the rows that follow",
         "4294967301 6\n" + room,
         {f + " " + tooManyRowsOrColumns(),
          f + "1:1: note: the header says 4294967301 rows, but 5 follow"},
         1},
        // The game refuses the counts themselves: the Ctrl-Z takes nothing from it.
        {"a Ctrl-Z just after counts of no rows",
         "0 6\x1A\n" + room,
         {f + " the maze has no rows or no columns"},
         1},
        {"no counts", "rows\n", {f + " the file does not begin with the row and column counts"}, 1},
        {"no rows", "0 5\n", {f + " the maze has no rows or no columns"}, 1},
        {"too wide",
         "3 " + std::to_string(stage::MAX_COLS + 1) + "\n",
         {f + " " + tooManyRowsOrColumns()},
         1},
        {"too many cells", "8 " + most + "\n", {f + " " + tooManyCells()}, 1},
        {"no free cell", "2 3\n###\n###\n", {f + " no free cell in the maze"}, 1},
        {"a byte too many in the row",
         "1 1\n " + std::string(stage::FILE_LIMIT - 5, '\r') + "\n",
         {f + " " + tooLarge},
         1},
        {"more blank lines before the counts than the limit",
         std::string(stage::FILE_LIMIT + 1, '\n') + "1 1\n \n",
         {f + " " + tooLarge},
         1},
    };
}

class checkerFixtures : public scratchTest {};

TEST_F(checkerFixtures, EachFaultIsToldWhereItIs) {
    for (const fixture& c : fixtures()) {
        SCOPED_TRACE(c.what);
        write("stage_1.txt", c.file);
        const checked got = runChecker({"stage_1.txt"});
        EXPECT_EQ(got.out, c.said);
        EXPECT_EQ(got.status, c.status);
        EXPECT_TRUE(got.err.empty());
    }
}

TEST_F(checkerFixtures, FilesTheGameCannotReadOrFind) {
    fs::create_symlink("/proc/self/mem", "stage_1.txt");
    checked got = runChecker({"stage_1.txt", "stage_2.txt"});
    EXPECT_EQ(got.out, (std::vector<std::string>{
                           "stage_1.txt: Trouble reading file",
                           "stage_2.txt: no such file (to the game, the end of the stages)"}));
    EXPECT_EQ(got.status, 1);
}

TEST_F(checkerFixtures, TheFileAtTheSizeLimitIsRead) {
    // The last row's line feed, after carriage returns, which are bytes of the file too.
    const std::string maze = "5 6\n" + room.substr(0, room.size() - 1);
    const auto padded = [&](std::size_t size, const std::string& end) {
        return maze + std::string(size - maze.size() - 1, '\r') + end;
    };
    // The largest: the row's last byte is the last one the limit lets in.
    write("stage_1.txt", padded(stage::FILE_LIMIT, "\n"));
    EXPECT_EQ(runChecker({"stage_1.txt"}).status, 0);
    // Past the limit, but ended by a Ctrl-Z there.
    write("stage_1.txt", padded(stage::FILE_LIMIT + 1, "\x1A") + std::string(1000, '#'));
    EXPECT_EQ(runChecker({"stage_1.txt"}).status, 0);
    write("stage_1.txt", padded(stage::FILE_LIMIT + 1, "\n"));
    EXPECT_EQ(runChecker({"stage_1.txt"}).status, 1);
}

// A file name is shown with every byte a terminal could act on escaped,
// wherever it is shown.
TEST_F(checkerFixtures, NamesAreShownEscaped) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a\x1b]2;owned\x07.txt", "a\\x1B]2;owned\\x07.txt"},
        {"red\x1b[31m.txt", "red\\x1B[31m.txt"},
        {"new\nline.txt", "new\\x0Aline.txt"},
        {"del\x7f.txt", "del\\x7F.txt"},
        {"lone\x9b.txt", "lone\\x9B.txt"},
        {"c1\xc2\x9b.txt", "c1\\xC2\\x9B.txt"},
        {"turned\xe2\x80\xae.txt", "turned\\xE2\\x80\\xAE.txt"},
        {"back\\slash.txt", "back\\\\slash.txt"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    for (const auto& [name, shown] : names) {
        SCOPED_TRACE(shown);
        write(name, "6 6\n" + room);
        const checked got = runChecker({"--map", name, name + ".gone"});
        ASSERT_GE(got.out.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(got.out.begin(), got.out.begin() + 2),
                  (std::vector<std::string>{
                      shown + ":1:1: warning: the header says 6 rows, but 5 follow",
                      "map of " + shown +
                          ": # wall, space free, 2-9 cut off from the largest part (+ past 9), * "
                          "blind alley, ? odd byte, ~ wall the game fills in"}));
        EXPECT_EQ(got.out.back(), shown + ".gone: no such file (to the game, the end of the "
                                          "stages)");
        const checked wrong = runChecker({"--" + name});
        ASSERT_FALSE(wrong.err.empty());
        EXPECT_EQ(wrong.err[0], "quorvex-check: unknown option --" + shown);
        fs::remove(name);
    }
}

// The UTF-8 bytes of a character.
std::string utf8(std::uint32_t code) {
    const auto byte = [](std::uint32_t b) { return static_cast<char>(b); };
    if (code < 0x80) {
        return {byte(code)};
    }
    if (code < 0x800) {
        return {byte(0xC0 | code >> 6), byte(0x80 | (code & 0x3F))};
    }
    if (code < 0x10000) {
        return {byte(0xE0 | code >> 12), byte(0x80 | (code >> 6 & 0x3F)),
                byte(0x80 | (code & 0x3F))};
    }
    return {byte(0xF0 | code >> 18), byte(0x80 | (code >> 12 & 0x3F)),
            byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F))};
}

// A stage file's name with MIDDLE between "a" and "b.txt", put together by
// appending: g++ 12 in a 32-bit release build warns of an overlap that is
// not there when the name is made by operator+ around a temporary.
std::string nameAround(const std::string& middle) {
    std::string name = "a";
    name.append(middle).append("b.txt");
    return name;
}

// Every character in a name that hides text or reorders it is shown as its
// bytes, each escaped: the C1 controls, the Arabic letter mark, the
// zero-width characters and the direction marks, the line and paragraph
// separators, the embeddings and overrides, the invisible operators, the
// isolates and the other format controls after them, the byte order mark
// and the tags. The characters beside them are shown as they are.
TEST(checkerNames, EveryCharacterThatHidesOrReordersTextIsEscaped) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> hidden = {
        {0x80, 0x9F},     {0x061C, 0x061C}, {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xE0000, 0xE007F},
    };
    for (const auto& [first, last] : hidden) {
        for (std::uint32_t code = first; code <= last; ++code) {
            std::string escaped;
            for (const char b : utf8(code)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(b));
                escaped += hex;
            }
            EXPECT_EQ(check::printable(nameAround(utf8(code))), nameAround(escaped))
                << std::hex << code;
        }
    }
    for (const std::uint32_t code : {0xA0, 0x061B, 0x061F, 0x200A, 0x2010, 0x2027, 0x202F, 0x205F,
                                     0x2070, 0xFEFC, 0xFF01, 0x1F600, 0x20000}) {
        EXPECT_EQ(check::printable(nameAround(utf8(code))), nameAround(utf8(code)))
            << std::hex << code;
    }
}

TEST_F(checkerFixtures, WorstStatusWins) {
    write("stage_1.txt", "5 6\n" + room);
    write("stage_2.txt", "6 6\n" + room);
    write("stage_3.txt", "0 0\n");
    EXPECT_EQ(runChecker({"stage_1.txt", "stage_2.txt"}).status, 2);
    EXPECT_EQ(runChecker({"stage_3.txt", "stage_2.txt"}).status, 1);
    EXPECT_EQ(runChecker({"stage_2.txt", "stage_3.txt", "stage_1.txt"}).status, 1);
}

TEST_F(checkerFixtures, WithoutFilesTheStagesInTheGamesOrder) {
    EXPECT_EQ(runChecker({}).status, 2);
    write("stage_1.txt", "5 6\n" + room);
    write("stage_2.txt", "6 6\n" + room);
    // Stage 4 is never played: stage 3 is missing.
    write("stage_4.txt", "0 0\n");
    const checked got = runChecker({});
    EXPECT_EQ(got.out, std::vector<std::string>{
                           "stage_2.txt:1:1: warning: the header says 6 rows, but 5 follow"});
    EXPECT_EQ(got.status, 2);
    // Stage 10 follows stage 9 under the next character code.
    for (int n = 3; n <= 9; ++n) {
        write("stage_" + std::to_string(n) + ".txt", "5 6\n" + room);
    }
    write("stage_:.txt", "0 0\n");
    EXPECT_EQ(
        runChecker({}).out,
        (std::vector<std::string>{"stage_2.txt:1:1: warning: the header says 6 rows, but 5 follow",
                                  "stage_:.txt: the maze has no rows or no columns"}));
}

TEST_F(checkerFixtures, UsageHelpAndVersion) {
    EXPECT_EQ(runChecker({"--version"}).out, std::vector<std::string>{"quorvex-check 1.0.0"});
    const checked help = runChecker({"--help"});
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.out.empty());
    EXPECT_EQ(help.out[0], "usage: quorvex-check [--map] [--fix-header] [FILE...]");
    const checked wrong = runChecker({"--mpa", "stage_1.txt"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.out.empty());
    EXPECT_EQ(wrong.err, (std::vector<std::string>{"quorvex-check: unknown option --mpa",
                                                   "usage: quorvex-check [--map] [--fix-header] "
                                                   "[FILE...]"}));
    // After "--" a name that looks like an option is a file.
    write("--map", "5 6\n" + room);
    EXPECT_EQ(runChecker({"--", "--map"}).status, 0);
}

TEST_F(checkerFixtures, TheMapMarksPartsAlleysAndOddBytes) {
    write("stage_1.txt", "6 9\n"
                         "### #####\n"
                         "#   #  \t#\n"
                         "#   # # #\n"
                         "#   ##\xff #\n"
                         "#   \n"
                         "#########\n");
    const checked got = runChecker({"--map", "stage_1.txt"});
    const std::vector<std::string> map(got.out.end() - 7, got.out.end());
    EXPECT_EQ(map, (std::vector<std::string>{
                       "map of stage_1.txt: # wall, space free, 2-9 cut off from the largest part "
                       "(+ past 9), * blind alley, ? odd byte, ~ wall the game fills in",
                       "###*#####",
                       "#   #22?#",
                       "#   #2#3#",
                       "#   ##?3#",
                       "#   ~~~~~",
                       "#########",
                   }));
    EXPECT_EQ(got.status, 2);
}

TEST_F(checkerFixtures, ColourOnlyOnATerminalWithoutNoColor) {
    write("stage_1.txt", "3 4\n# ##\n#  #\n####\n");
    const std::vector<std::string> plain = {"map of stage_1.txt: # wall, space free, 2-9 cut off "
                                            "from the largest part (+ past 9), * blind alley, ? "
                                            "odd byte, ~ wall the game fills in",
                                            "#*##", "# *#", "####"};
    const checked piped = runChecker({"--map", "stage_1.txt"}, false, false);
    EXPECT_EQ(std::vector<std::string>(piped.out.end() - 4, piped.out.end()), plain);
    const checked noColour = runChecker({"--map", "stage_1.txt"}, true, true);
    EXPECT_EQ(std::vector<std::string>(noColour.out.end() - 4, noColour.out.end()), plain);
    const checked coloured = runChecker({"--map", "stage_1.txt"}, true, false);
    EXPECT_EQ(coloured.out.back(), "####");
    EXPECT_EQ(coloured.out[coloured.out.size() - 3], "#\x1b[33m*\x1b[0m##");
    EXPECT_EQ(coloured.out[coloured.out.size() - 2], "# \x1b[33m*\x1b[0m#");
}

} // namespace
