// The stages that ship with the game, read by the game's own loader.
#include "console/virtual_device.h"
#include "game/screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stage numbers run from 1, so all of them are a single digit in the file names that gridLines
// builds.
constexpr int STAGES = 9;

// gridLines opens its files by bare name, so the working directory must be the stages folder while
// a test runs. It is put back afterwards for the other tests of the same program.
class stagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(QUORVEX_SOURCE_DIR "/stages");
        dev.install();
    }

    void TearDown() override {
        console::useDevice(nullptr);
        fs::current_path(previous);
    }

    // The playfield with stage n loaded and drawn on a fresh console.
    std::unique_ptr<screenCls> load(int n) {
        // Installed again for each stage because a test compares the whole of dev.screen() with
        // one stage's lines, and leftovers of an earlier, larger stage would spoil that.
        dev.install();
        auto scrn = std::make_unique<screenCls>();
        scrn->stage = static_cast<std::uint16_t>(n);
        // An ASSERT cannot be used in a function that returns a value, so a failed load is
        // reported and the caller still gets its object.
        EXPECT_EQ(scrn->LoadStage(), 0) << "stage " << n;
        return scrn;
    }

    console::virtualDevice dev;
    fs::path previous;
};

// The file's lines after the header line.
std::vector<std::string> gridLines(int n, std::string& header) {
    // Binary mode keeps a carriage return in the line, where the test's checks of the header and
    // of the characters would catch it.
    std::ifstream in("stage_" + std::to_string(n) + ".txt", std::ios::binary);
    std::getline(in, header);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

int freeCells(const screenCls& scrn) {
    int n = 0;
    for (int y = 0; y < scrn.scRows; ++y) {
        for (int x = 0; x < scrn.scCols; ++x) {
            n += scrn.onWall(x, y) == 0;
        }
    }
    return n;
}

// Free cells reachable from the first free cell, by steps up, down, left and right.
int reachable(const screenCls& scrn) {
    std::vector<std::pair<int, int>> todo;
    std::set<std::pair<int, int>> seen;
    for (int i = 0; todo.empty() && i < scrn.scRows * scrn.scCols; ++i) {
        if (scrn.onWall(i % scrn.scCols, i / scrn.scCols) == 0) {
            todo.emplace_back(i % scrn.scCols, i / scrn.scCols);
            seen.insert(todo.back());
        }
    }
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        for (const auto& d : steps) {
            const std::pair<int, int> next{x + d[0], y + d[1]};
            // The wall test comes first so that walls never enter seen. insert() then refuses a
            // cell already met, so each is pushed once and the loop ends. The walk needs onWall to
            // be nonzero beyond the edge, where x + d[0] can be -1.
            if (scrn.onWall(next.first, next.second) == 0 && seen.insert(next).second) {
                todo.push_back(next);
            }
        }
    }
    return static_cast<int>(seen.size());
}

// Steps from a free cell onto a free cell that the aliens' probe calls a dead end.
int blindAlleys(const screenCls& scrn) {
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int n = 0;
    for (int y = 0; y < scrn.scRows; ++y) {
        for (int x = 0; x < scrn.scCols; ++x) {
            for (const auto& d : steps) {
                // DeadEnd is asked only when both cells are free. The count is of steps, not
                // cells, so one cell can add up to four.
                n += scrn.onWall(x, y) == 0 && scrn.onWall(x + d[0], y + d[1]) == 0 &&
                     scrn.DeadEnd(x, y, d[0], d[1]) == 1;
            }
        }
    }
    return n;
}

TEST_F(stagesTest, EveryStageLoadsFitsAndIsOneConnectedMaze) {
    std::set<std::vector<std::string>> mazes;
    for (int n = 1; n <= STAGES; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        const auto scrn = load(n);
        EXPECT_LE(scrn->scRows, 23);
        EXPECT_LE(scrn->scCols, 79);

        std::string header;
        const std::vector<std::string> lines = gridLines(n, header);
        EXPECT_EQ(header, std::to_string(scrn->scRows) + " " + std::to_string(scrn->scCols));
        // An ASSERT, so the line checks below run only on a grid of the right height.
        ASSERT_EQ(lines.size(), scrn->scRows);
        for (std::size_t y = 0; y < lines.size(); ++y) {
            EXPECT_EQ(lines[y].size(), scrn->scCols) << "line " << y;
            EXPECT_EQ(lines[y].find_first_not_of(" #"), std::string::npos) << "line " << y;
        }
        EXPECT_EQ(dev.screen(), lines);
        EXPECT_TRUE(mazes.insert(lines).second) << "the same maze as an earlier stage";

        // The walk starts from a single cell, so a second area cut off by walls makes its count
        // the smaller one.
        EXPECT_EQ(reachable(*scrn), freeCells(*scrn));
    }
}

TEST_F(stagesTest, BlindAlleysComeOnlyInLaterStages) {
    for (int n = 1; n <= STAGES; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        const int alleys = blindAlleys(*load(n));
        if (n <= 5) {
            EXPECT_EQ(alleys, 0);
        } else {
            EXPECT_GT(alleys, 0);
        }
    }
}

// One object takes the stages in turn, each loaded over the last, where load() makes a new object
// every time.
TEST_F(stagesTest, NineStagesThenTheGameIsWon) {
    screenCls scrn;
    for (int n = 2; n <= STAGES; ++n) {
        scrn.stage = static_cast<std::uint16_t>(n);
        EXPECT_EQ(scrn.LoadStage(), 0) << "stage " << n;
    }
    scrn.stage = STAGES + 1;
    EXPECT_EQ(scrn.LoadStage(), 1);
    // In ASCII ':' follows '9', so '0' + 10 gives this name for stage 10.
    EXPECT_FALSE(fs::exists("stage_:.txt"));
}

} // namespace
