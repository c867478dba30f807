// The checker and the game take and refuse exactly the same files: thousands
// of files made from small stages by cutting, splicing and twisting bytes,
// each read by both. Where the game plays a file, the checker's map has
// walls exactly where the game's wall test has them.
#include "check_fixture.h"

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
        EXPECT_EQ(checker.out, std::vector<std::string>{said});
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

} // namespace
