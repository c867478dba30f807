// The checker and the game take and refuse exactly the same files: thousands
// of files made from small stages by cutting, splicing and twisting bytes,
// each read by both. Where the game plays a file, the checker's map has
// walls exactly where the game's wall test has them.
#include "check_fixture.h"

#include <cstdio>
#include <random>

namespace {

using namespace support;

const std::vector<std::string> seeds = {
    "5 6\n######\n#    #\n#    #\n#    #\n######\n",
    "3 10\n#   ##   #\n##  ##   #\n# ###### #\n",
    "0x3 012\r\n#   ##   #\r\n##        \r\n# ###### #\r\n",
    "4 7\n#######\n#### ##\n#     #\n#######\n",
    "2 3 \n# #\n###\n",
    "6 6\n### ##\n### ##\n#    #\n#    #\n#    #\n######\n",
    "2 4\n# \n####\n",
    "3 3\n#  #\n",
    "1 3\n#\x1A #\n",
    "-1 4\n #\n",
    "32767 8\n \n",
    "8 32766\n \n",
    "1 5\n#\t \xc3\xa9\n",
};

// Bytes that mean something to the reader.
const char special[] = {' ',    '#', '\n', '\r', '\x1A', '\0', '\t',
                        '\xff', '0', '9',  '-',  '+',    'x',  '7'};

std::string twisted(std::mt19937& random, std::string file) {
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n == 0 ? 0 : n - 1)(random);
    };
    const int changes = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < changes; ++i) {
        const std::size_t at = pick(file.size() + 1);
        switch (pick(6)) {
        case 0:
            file.insert(at, 1, special[pick(sizeof special)]);
            break;
        case 1:
            if (at < file.size()) {
                file[at] = special[pick(sizeof special)];
            }
            break;
        case 2:
            file.erase(at, pick(4));
            break;
        case 3:
            // Another header.
            file = std::to_string(static_cast<int>(pick(40)) - 3) + " " +
                   std::to_string(static_cast<int>(pick(40)) - 3) + "\n" +
                   file.substr(std::min(file.size(), file.find('\n') + 1));
            break;
        case 4: {
            const std::string& other = seeds[pick(seeds.size())];
            file.insert(at, other.substr(pick(other.size())));
        } break;
        default:
            file.insert(at, std::string(pick(12), file.empty() ? ' ' : file[pick(file.size())]));
            break;
        }
    }
    return file;
}

class checkerAndGame : public scratchTest {
  protected:
    // "stage_1.txt:<line>:<column>: note: ..."
    static bool isNote(const std::string& line) {
        unsigned lineNumber = 0;
        unsigned column = 0;
        int used = 0;
        return std::sscanf(line.c_str(), "stage_1.txt:%u:%u: note: %n", &lineNumber, &column,
                           &used) == 2 &&
               used > 0;
    }

    // The checker's map of a file the game plays, as wall and free.
    static std::vector<std::string> mapWalls(const std::vector<std::string>& said,
                                             std::size_t rows) {
        std::vector<std::string> map;
        if (said.size() < rows) {
            return map;
        }
        for (std::size_t y = said.size() - rows; y < said.size(); ++y) {
            std::string row = said[y];
            for (char& c : row) {
                c = c == '#' || c == '~' || c == '?' ? '#' : ' ';
            }
            map.push_back(row);
        }
        return map;
    }

    void expectAgreement(const std::string& file) {
        write("stage_1.txt", file);
        const played game = playStage(1);
        const checked checker = runChecker({"--map", "stage_1.txt"});
        if (game.status == -1) {
            EXPECT_TRUE(checker.status == 0 || checker.status == 2) << checker.status;
            EXPECT_EQ(mapWalls(checker.out, game.walls.size()), game.walls);
            return;
        }
        ASSERT_EQ(game.status, 1);
        EXPECT_EQ(checker.status, 1);
        ASSERT_EQ(game.screen.size(), 1u);
        const std::string said = game.screen[0] == "Trouble reading file"
                                     ? "stage_1.txt: " + game.screen[0]
                                     : game.screen[0];
        // The game's line, then what in the file made it so, as notes.
        ASSERT_FALSE(checker.out.empty());
        EXPECT_EQ(checker.out[0], said);
        for (std::size_t i = 1; i < checker.out.size(); ++i) {
            EXPECT_TRUE(isNote(checker.out[i])) << checker.out[i];
        }
    }
};

TEST_F(checkerAndGame, TheSeedsThemselves) {
    for (const std::string& file : seeds) {
        SCOPED_TRACE(file);
        expectAgreement(file);
    }
}

TEST_F(checkerAndGame, FilesMadeFromThem) {
    std::mt19937 random(1998);
    int refused = 0;
    const int files = 3000;
    for (int i = 0; i < files; ++i) {
        const std::string file = twisted(random, seeds[random() % seeds.size()]);
        SCOPED_TRACE(testing::PrintToString(file));
        expectAgreement(file);
        refused += playStage(1).status == 1;
        if (HasFailure()) {
            return;
        }
    }
    // Both kinds came up often enough to count.
    EXPECT_GT(refused, files / 10);
    EXPECT_LT(refused, files - files / 10);
}

// Notes, or anything at all, after the rows: the game reads the maze and
// never the tail, so no tail can refuse a file or cost anything; the checker
// counts the lines it does not read, up to the limit.
TEST_F(checkerAndGame, ATailAfterTheRowsIsNeverRead) {
    const std::string maze = "4 6\n######\n#    #\n#    #\n######\n";
    const std::vector<std::string> walls = {"######", "#    #", "#    #", "######"};
    std::string notes;
    while (notes.size() < 300 * 1024) {
        notes += "A note on the maze.\n";
    }
    // What the checker says of lines that go on past the limit.
    const auto pastTheLimit = [](std::size_t lines, std::size_t longest) {
        return std::vector<std::string>{
            "stage_1.txt:1:1: warning: the header says 4 rows, but " + std::to_string(lines) +
                " and more follow, on past the " + std::to_string(stage::FILE_LIMIT) +
                " bytes a stage file's counts and rows may take",
            "stage_1.txt:1:3: warning: the header says 6 columns, but the longest row has " +
                std::to_string(longest) + " or more"};
    };
    const std::size_t room = stage::FILE_LIMIT - maze.size();
    struct tail {
        const char* what;
        std::string bytes;
        std::vector<std::string> said;
    };
    const std::vector<tail> tails = {
        {"300 KB of notes", notes, pastTheLimit(4 + (room + 19) / 20, 19)},
        {"blank lines past the limit", std::string(stage::FILE_LIMIT, '\n'), {}},
        {"a Ctrl-Z and the rest", "\x1A" + notes, {}},
        {"zero bytes, a line of them past the limit",
         std::string(stage::FILE_LIMIT, '\0') + "\xff\r\x1A", pastTheLimit(5, room)},
        {"a row of notes within the limit",
         "notes\n",
         {"stage_1.txt:1:1: warning: the header says 4 rows, but 5 follow"}},
    };
    for (const tail& t : tails) {
        SCOPED_TRACE(t.what);
        write("stage_1.txt", maze + t.bytes);
        const played game = playStage(1);
        EXPECT_EQ(game.status, -1);
        EXPECT_EQ(game.walls, walls);
        EXPECT_EQ(runChecker({"stage_1.txt"}).out, t.said);
        expectAgreement(maze + t.bytes);
    }
}

// A grid that is itself too large is refused as ever, by the game and the checker alike.
TEST_F(checkerAndGame, AGridTooLargeIsRefused) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"513 510\n" + std::string(513, '\n'), tooManyCells()},
        {"1 " + std::to_string(stage::MAX_COLS + 1) + "\n \n", tooManyRowsOrColumns()},
        {"2 3\n# #" + std::string(stage::FILE_LIMIT, '\r') + "\n# #\n", fileTooLarge()},
    };
    for (const auto& [file, fault] : files) {
        SCOPED_TRACE(fault);
        write("stage_1.txt", file);
        const played game = playStage(1);
        EXPECT_EQ(game.status, 1);
        EXPECT_EQ(game.screen, std::vector<std::string>{"stage_1.txt: " + fault});
        expectAgreement(file);
    }
}

} // namespace
