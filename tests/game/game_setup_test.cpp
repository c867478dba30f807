/*
 * Checks what a newly built game holds and shows, and how the full constructor ends. With
 * setUpOnly the constructor returns once the actors are placed and drawn, so tests can read their
 * fields and the virtual screen. Without it the constructor plays the game itself, and the exit
 * arrives as an exitCalled exception carrying the status.
 */
#include "game_fixture.h"

namespace {

// Aliens 1 and 2 share a cell, and alien 4 stands beside the ship.
const std::vector<std::string> firstPicture = {
    "############",
    "#A   #     #",
    "# ## # ### #",
    "#  A    AAS#",
    "#  ####  # #",
    "############",
    "Lives = 3; Score = 0; Stage = 1",
};

using gameSetUp = gameTest;

TEST_F(gameSetUp, PlacesTheShipThenEachAlienFromTheSeededGenerator) {
    writeStage(1, firstStage);
    // Must be set before the constructor runs, because the start cells are drawn from this seed.
    dev.calendarTime = seed;
    gameCls g(gameCls::setUpOnly);

    EXPECT_EQ(dev.screen(), firstPicture);
    EXPECT_EQ(g.s.x, 10);
    EXPECT_EQ(g.s.y, 3);
    const int expected[5][2] = {{1, 1}, {8, 3}, {8, 3}, {3, 3}, {9, 3}};
    ASSERT_EQ(g.NumOfAliens, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g.aliens[i].x, expected[i][0]) << "alien " << i;
        EXPECT_EQ(g.aliens[i].y, expected[i][1]) << "alien " << i;
        EXPECT_EQ(g.aliens[i].killed, 0);
    }
    // The aliens are drawn after the status line: the cursor stands just past alien 4.
    EXPECT_EQ(console::view().cursorCol(), 11);
    // The view counts from 1, cells from 0: alien 4 on (9, 3) is drawn at column 10, row 4,
    // leaving the cursor at column 11.
    EXPECT_EQ(console::view().cursorRow(), 4);
    EXPECT_EQ(g.s.MaxBullets, 3);
    EXPECT_EQ(g.s.numOfBullets, 0);
    EXPECT_EQ(g.s.invCount, 20);
}

TEST_F(gameSetUp, OnTheOnlyFreeCellTheAliensCoverTheShip) {
    writeStage(1, {"###", "# #", "###"});
    gameCls g(gameCls::setUpOnly);

    EXPECT_EQ(dev.screen(), (std::vector<std::string>{
                                "###",
                                "#A#",
                                "###",
                                "Lives = 3; Score = 0; Stage = 1",
                            }));
    EXPECT_EQ(g.s.x, 1);
    EXPECT_EQ(g.s.y, 1);
    for (int i = 0; i < g.NumOfAliens; ++i) {
        EXPECT_EQ(g.aliens[i].x, 1);
        EXPECT_EQ(g.aliens[i].y, 1);
    }
}

TEST_F(gameSetUp, WithoutAFirstStageFileTheGameEndsAtOnceShowingNothing) {
    // A later stage file does not stand in for the missing first one.
    writeStage(2, firstStage);
    try {
        gameCls g;
        FAIL() << "the game started without stage_1.txt";
    } catch (const console::exitCalled& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_FALSE(dev.opened);
    EXPECT_TRUE(dev.screen().empty());
}

TEST_F(gameSetUp, NewAliensWaitTwoSecondsLongerThanTheirInterval) {
    writeStage(1, firstStage);
    // Reading the clock no longer advances it, so the times below are exact.
    dev.stepPerRead = 0;
    dev.setClock(5000);
    gameCls g(gameCls::setUpOnly);
    for (int i = 0; i < g.NumOfAliens; ++i) {
        EXPECT_EQ(g.aliens[i].time, 7000);
    }
    // The start time lies 2000 ms ahead, and the 200 ms interval counts from there: 5000 + 2000 +
    // 200 = 7200.
    dev.setClock(7199);
    EXPECT_EQ(g.aliens[0].goYet(), 0);
    dev.setClock(7200);
    EXPECT_EQ(g.aliens[0].goYet(), 1);
}

TEST_F(gameSetUp, TheGamePlaysUntilEscapeWhichLeavesThePictureAsItIs) {
    writeStage(1, firstStage);
    dev.calendarTime = seed;
    // Typed before the ship's first tick, so nothing has moved yet.
    dev.scriptKey(1, 27);
    try {
        gameCls g;
        FAIL() << "the game object was built without playing";
    } catch (const console::exitCalled& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(dev.screen(), firstPicture);
}

} // namespace
