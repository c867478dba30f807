// Every way out of the game tells the console how it ended, beside its exit
// status: what a device hands on (the page's end line comes from it), never
// guessed from the picture.
#include "game/endings.h"
#include "game_fixture.h"

#include <filesystem>

namespace {

using support::writeFile;
using endings = gameTest;

// The top row reads as the lost end screen's first line; an actor placed on
// its one free cell would change it.
const std::vector<std::string> gameOverMaze = {
    "Game Over", //
    "#       #", //
    "#       #", //
    "#########", //
};

struct wayOut {
    const char* what;
    // Writes the stage files before the game starts.
    std::function<void()> stages;
    int status;
    const console::ending& told;
    // Done to the game once it is set up, before it plays.
    std::function<void(gameCls&)> before = {};
    // The top row of the picture left, where it matters.
    const char* topRow = nullptr;
};

void firstStageOnly() {
    writeStage(1, firstStage);
}

TEST_F(endings, EachWayOutTellsHowTheGameEnded) {
    const auto escapeAtOnce = [this](gameCls&) { dev.scriptKey(dev.clock(), ESCAPE); };
    const auto killAll = [](gameCls& g) {
        for (int i = 0; i < g.NumOfAliens; ++i) {
            g.aliens[i].killed = 1;
        }
    };
    const std::vector<wayOut> ways = {
        {"Escape", firstStageOnly, 0, GAME_QUIT, escapeAtOnce},
        {"Escape on a maze whose top row reads as the lost end screen",
         [] { writeStage(1, gameOverMaze); }, 0, GAME_QUIT, escapeAtOnce, LOST_TEXT},
        {"every alien of the last stage killed", firstStageOnly, 0, GAME_WON, killAll},
        {"the last life lost",
         [] {
             writeStage(1, {"###", "# #", "###"});
         },
         0, GAME_LOST},
        {"no stage_1.txt", [] { writeStage(2, firstStage); }, 0, NO_FIRST_STAGE},
        {"stage_1.txt refused", [] { writeFile("stage_1.txt", "0 5\n"); }, 1, STAGE_REFUSED},
        {"stage_1.txt unreadable",
         [] { std::filesystem::create_symlink("/proc/self/mem", "stage_1.txt"); }, 1,
         STAGE_UNREADABLE},
    };
    for (const wayOut& way : ways) {
        SCOPED_TRACE(way.what);
        restart();
        dev.calendarTime = seed;
        std::filesystem::remove("stage_1.txt");
        std::filesystem::remove(support::stageName(2));
        way.stages();
        int status = -1;
        try {
            gameCls g(gameCls::setUpOnly);
            if (way.before) {
                way.before(g);
            }
            g.loop();
        } catch (const console::exitCalled& e) {
            status = e.status;
        }
        EXPECT_EQ(status, way.status);
        EXPECT_EQ(dev.endedAs, way.told.name);
        if (way.topRow != nullptr) {
            ASSERT_FALSE(dev.screen().empty());
            EXPECT_EQ(dev.screen()[0], way.topRow);
        }
    }
}

} // namespace
