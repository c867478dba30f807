#include "game_fixture.h"

#include <map>
#include <memory>
#include <string>

namespace {

const std::vector<std::string> room = {
    "#########", //
    "#       #", //
    "#       #", //
    "#       #", //
    "#########", //
};
// Where every meeting below happens.
constexpr int TX = 4;
constexpr int TY = 2;

using collisions = gameTest;

struct meeting {
    const char* name;
    char mover;         // 'S' the ship steps in, 'R' the ship rests there, 'A' alien 0 steps in
    int invCount;       // the ship's, before the move
    const char* onCell; // aliens standing on the cell: L living, K killed
    int lives;          // after the move
    const char* killed; // the aliens' flags afterwards
    char seen;          // the glyph left on the cell
    int invAfter;
};

const meeting meetings[] = {
    {"the ship steps onto a living alien", 'S', 0, "L", 2, "1", 'A', 20},
    {"the ship on two aliens kills only the first", 'S', 0, "LL", 2, "10", 'A', 20},
    {"the ship steps onto the stage's last alien", 'S', 0, "KKKKL", 2, "11111", 'A', 20},
    {"an invincible ship passes an alien by", 'S', 4, "L", 3, "0", 'S', 3},
    {"on its last tick of invincibility the ship, hidden, passes an alien by", 'S', 1, "L", 3, "0",
     'A', 0},
    {"a killed alien is no obstacle", 'S', 0, "K", 3, "1", 'S', 0},
    {"a resting ship is hit once invincibility has run out", 'R', 0, "L", 2, "1", ' ', 20},
    {"an alien steps onto the ship", 'A', 0, "", 2, "1", 'S', 20},
    {"an alien steps over an invincible ship", 'A', 3, "", 3, "0", 'A', 3},
    {"an alien steps over a ship with one tick of invincibility left", 'A', 1, "", 3, "0", 'A', 1},
};

TEST_F(collisions, ShipAndAliensMeetFromEitherSide) {
    for (const meeting& m : meetings) {
        SCOPED_TRACE(m.name);
        restart();
        writeStage(1, room);
        gameCls g(gameCls::setUpOnly);
        calm(g);
        g.aliens[0].killed = 1;
        g.s.invCount = static_cast<std::uint16_t>(m.invCount);
        if (m.mover == 'S') {
            g.s.x = TX - 1;
            g.s.addx = g.s.addxN = 1;
        } else {
            g.s.x = TX;
        }
        g.s.y = TY;
        g.s.show(1);
        for (int i = 0; m.onCell[i] != 0; ++i) {
            alienCls& a = g.aliens[i];
            a.x = TX;
            a.y = TY;
            a.killed = m.onCell[i] == 'K';
            if (!a.killed) {
                a.show(1);
            }
        }
        if (m.mover == 'A') {
            alienCls& a = g.aliens[0];
            a.x = TX - 1;
            a.y = TY;
            a.killed = 0;
            a.show(1);
            g.moveAlien(0);
        } else {
            g.moveShip();
        }

        EXPECT_EQ(g.s.lives, m.lives);
        EXPECT_EQ(dev.bells, 3 - m.lives);
        for (int i = 0; m.killed[i] != 0; ++i) {
            EXPECT_EQ(g.aliens[i].killed, m.killed[i] - '0') << "alien " << i;
        }
        EXPECT_EQ(at(TX, TY), m.seen);
        EXPECT_EQ(g.s.invCount, m.invAfter);
        EXPECT_EQ(statusLine(g).substr(0, 10), "Lives = " + std::to_string(m.lives) + ";");
    }
}

TEST_F(collisions, TheStatusLineIsNotClearedBeforeItIsRewritten) {
    writeStage(1, room);
    gameCls g(gameCls::setUpOnly);
    g.s.lives = 10;
    g.printStatus();
    g.killedShip();
    EXPECT_EQ(statusLine(g), "Lives = 9; Score = 0; Stage = 11");
    EXPECT_EQ(dev.bells, 1);
}

struct shot {
    const char* name;
    const char* onCell; // L living, K killed
    int score;          // before
    int scoreAfter;
    int livesAfter;
    bool spent;
};

const shot shots[] = {
    {"a bullet kills every living alien on its cell", "LL", 0, 2, 3, true},
    {"the stage's last alien", "KKKKL", 0, 1, 3, true},
    {"killed aliens let a bullet fly on", "K", 0, 0, 3, false},
    {"nothing there: the bullet flies on", "", 5, 5, 3, false},
    {"the thirtieth point is worth a life", "L", 29, 30, 4, true},
    {"two points past thirty are worth one life", "LL", 29, 31, 4, true},
    {"the thirty-first point is not", "L", 30, 31, 3, true},
};

TEST_F(collisions, ABulletStepsOntoAliens) {
    for (const shot& c : shots) {
        SCOPED_TRACE(c.name);
        restart();
        writeStage(1, room);
        gameCls g(gameCls::setUpOnly);
        calm(g);
        g.aliens[0].killed = 1;
        for (int i = 0; c.onCell[i] != 0; ++i) {
            alienCls& a = g.aliens[i];
            a.x = TX;
            a.y = TY;
            a.killed = c.onCell[i] == 'K';
            if (!a.killed) {
                a.show(1);
            }
        }
        g.s.x = TX - 1;
        g.s.y = TY;
        g.s.addx = 1;
        ASSERT_EQ(g.s.fire(), 0);
        g.s.score = static_cast<std::uint16_t>(c.score);

        g.moveBullet(0);

        EXPECT_EQ(g.s.score, c.scoreAfter);
        EXPECT_EQ(g.s.lives, c.livesAfter);
        EXPECT_EQ(g.s.numOfBullets, c.spent ? 0 : 1);
        EXPECT_EQ(at(TX, TY), c.spent ? ' ' : '.');
        for (int i = 0; c.onCell[i] != 0; ++i) {
            EXPECT_EQ(g.aliens[i].killed, 1);
        }
        EXPECT_EQ(statusLine(g), "Lives = " + std::to_string(c.livesAfter) +
                                     "; Score = " + std::to_string(c.scoreAfter) + "; Stage = 1");
        EXPECT_EQ(dev.bells, 0);
    }
}

TEST_F(collisions, AnAlienSteppingOntoTwoBulletsSpendsOnlyTheFirst) {
    writeStage(1, room);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    // The vulnerable ship stands there too, but the bullets get the alien first.
    g.s.x = TX;
    g.s.y = TY;
    g.s.invCount = 0;
    g.s.numOfBullets = 3;
    const int start[3][4] = {{TX, TY, 1, 0}, {TX, TY, 0, 1}, {1, 1, -1, 0}};
    for (int j = 0; j < 3; ++j) {
        g.s.bullets[j].x = static_cast<std::int16_t>(start[j][0]);
        g.s.bullets[j].y = static_cast<std::int16_t>(start[j][1]);
        g.s.bullets[j].addx = static_cast<std::int16_t>(start[j][2]);
        g.s.bullets[j].addy = static_cast<std::int16_t>(start[j][3]);
        g.s.bullets[j].time = 100 * j;
        g.s.bullets[j].show(1);
    }
    alienCls& a = g.aliens[0];
    a.x = TX - 1;
    a.y = TY;
    a.show(1);

    g.moveAlien(0);

    EXPECT_EQ(a.killed, 1);
    EXPECT_EQ(g.s.score, 1);
    EXPECT_EQ(g.s.lives, 3);
    EXPECT_EQ(dev.bells, 0);
    EXPECT_EQ(at(TX - 1, TY), ' ');
    EXPECT_EQ(at(TX, TY), ' ');
    ASSERT_EQ(g.s.numOfBullets, 2);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(g.s.bullets[j].x, start[j + 1][0]);
        EXPECT_EQ(g.s.bullets[j].y, start[j + 1][1]);
        EXPECT_EQ(g.s.bullets[j].addx, start[j + 1][2]);
        EXPECT_EQ(g.s.bullets[j].addy, start[j + 1][3]);
        EXPECT_EQ(g.s.bullets[j].time, 100 * (j + 1));
    }
    EXPECT_EQ(statusLine(g), "Lives = 3; Score = 1; Stage = 1");
}

using stages = gameTest;

const std::vector<std::string> secondStage = {
    "#########", //
    "#   #   #", //
    "#       #", //
    "#########", //
};

TEST_F(stages, TheNextStageHasOneMoreAlienAndBulletSlotAndKeepsScoreAndLives) {
    writeStage(1, firstStage);
    writeStage(2, secondStage);
    dev.calendarTime = seed;
    gameCls g(gameCls::setUpOnly);
    g.s.score = 12;
    g.s.lives = 4;
    g.s.invCount = 0;
    g.s.addx = g.s.addxN = 1;
    ASSERT_EQ(g.s.fire(), 0);
    ASSERT_EQ(g.s.fire(), 0);
    g.s.bullets[0].time = g.s.bullets[1].time = dev.clockLimit;
    for (int i = 0; i < g.NumOfAliens; ++i) {
        g.aliens[i].killed = 1;
    }

    std::int32_t now = 0;
    play(g, [&] {
        now = dev.clock();
        return false;
    });

    EXPECT_EQ(g.scrn.stage, 2);
    // The generator goes on where stage 1 left it: the ship lands on (3, 2) and
    // aliens on (2, 1), (7, 2), (5, 1), (6, 1), (5, 2) and (2, 1).
    EXPECT_EQ(dev.screen(), (std::vector<std::string>{
                                "#########",
                                "# A #AA #",
                                "#  S A A#",
                                "#########",
                                "Lives = 4; Score = 12; Stage = 2",
                            }));
    EXPECT_EQ(g.s.x, 3);
    EXPECT_EQ(g.s.y, 2);
    ASSERT_EQ(g.NumOfAliens, 6);
    EXPECT_EQ(g.s.MaxBullets, 4);
    EXPECT_EQ(g.s.numOfBullets, 0);
    EXPECT_EQ(g.s.addx, 0);
    EXPECT_EQ(g.s.addxN, 0);
    EXPECT_EQ(g.s.invCount, 20);
    for (int i = 0; i < g.NumOfAliens; ++i) {
        EXPECT_EQ(g.aliens[i].killed, 0);
        // Each wait starts as the alien is placed, a little before the key test read `now`.
        const std::int32_t wait = g.aliens[i].time - now;
        EXPECT_GT(wait, 1950) << "alien " << i;
        EXPECT_LE(wait, 2000) << "alien " << i;
    }
}

// A test's clock limit may trip at any reading the stage change takes, in the
// new aliens' constructors too: the stage is set up whole all the same, the
// run ends at the key test after it, and the game object goes cleanly (no
// array freed twice, as AddressSanitizer would tell).
TEST_F(stages, AClockLimitTrippingInAStageChangeEndsTheRunOnlyOnceTheStageIsWhole) {
    writeStage(1, firstStage);
    writeStage(2, secondStage);
    // The clock moves on a millisecond a reading, so that readings can be counted.
    const auto clearedStage1 = [&] {
        restart();
        dev.stepPerRead = 1;
        dev.clockLimit = INT32_MAX;
        auto g = std::make_unique<gameCls>(gameCls::setUpOnly);
        for (int i = 0; i < g->NumOfAliens; ++i) {
            g->aliens[i].killed = 1;
        }
        return g;
    };
    std::int32_t readings = 0;
    {
        const auto g = clearedStage1();
        const std::int32_t before = dev.clock();
        g->NextStage();
        readings = dev.clock() - before - 1;
    }
    ASSERT_GT(readings, 6) << "the new aliens' constructors read no clock";
    for (std::int32_t first = 1; first <= readings; ++first) {
        SCOPED_TRACE("the limit passed at the stage change's reading " + std::to_string(first));
        const auto g = clearedStage1();
        dev.clockLimit = dev.clock() + first - 1;
        try {
            g->NextStage();
        } catch (const console::runawayGame&) {
            // The game object is left for its destructor as the run left it.
            ADD_FAILURE() << "the run ended inside the stage change";
            continue;
        }
        EXPECT_EQ(g->scrn.stage, 2);
        ASSERT_EQ(g->NumOfAliens, 6);
        for (int i = 0; i < g->NumOfAliens; ++i) {
            EXPECT_EQ(g->aliens[i].killed, 0);
        }
        EXPECT_THROW(console::kbhit(), console::runawayGame);
    }
}

const std::vector<std::string> endScreen(const char* first) {
    return {first, "", "QUORVEX", "", "Game by: Xalbinor", "", "August 24, 1998"};
}

TEST_F(stages, ClearingTheLastStageWinsTheGame) {
    writeStage(1, firstStage);
    gameCls g(gameCls::setUpOnly);
    for (int i = 0; i < g.NumOfAliens; ++i) {
        g.aliens[i].killed = 1;
    }
    EXPECT_EQ(playToExit(g), 0);
    EXPECT_EQ(dev.screen(), endScreen("Congradulations!"));
    EXPECT_EQ(console::view().cursorCol(), 1);
    EXPECT_EQ(console::view().cursorRow(), 8);
    // The missing file's number was taken, but never shown.
    EXPECT_EQ(g.scrn.stage, 2);
}

TEST_F(stages, ThreeCollisionsOnTheOnlyFreeCellLoseTheGame) {
    writeStage(1, {"###", "# #", "###"});
    gameCls g(gameCls::setUpOnly);
    std::string lastStatus;
    const int status = playToExit(g, [&] {
        if (dev.row(4)[0] != ' ') {
            lastStatus = statusLine(g);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dev.bells, 3);
    EXPECT_EQ(g.s.lives, 0);
    // The last life went without a word on the status line.
    EXPECT_EQ(lastStatus, "Lives = 1; Score = 0; Stage = 1");
    EXPECT_EQ(dev.screen(), endScreen("Game Over"));
}

TEST_F(stages, TheLastLifeLeavesTheFinalPictureUpForASecond) {
    writeStage(1, room);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    g.s.x = TX;
    g.s.y = TY;
    g.s.show(1);
    g.s.lives = 1;
    const std::vector<std::string> before = dev.screen();
    // Still waiting when the clock stops just short of the second.
    dev.clockLimit = dev.clock() + 999;
    EXPECT_THROW(g.killedShip(), console::runawayGame);
    EXPECT_EQ(dev.bells, 1);
    EXPECT_EQ(g.s.lives, 0);
    EXPECT_EQ(dev.screen(), before);
}

struct ending {
    const char* name;
    int won;
    const char* keys; // typed before the end screen
    int pauses[4];    // ms: the final picture, then before each later line, then before the exit
};

const ending endings[] = {
    {"won", 1, "", {1000, 1000, 1000, 1000}},
    {"lost", 0, "", {1000, 1000, 1000, 1000}},
    {"a waiting key cuts one pause short", 0, "k", {1000, 0, 1000, 1000}},
    {"waiting keys cut every pause but the first", 1, "abcd", {1000, 0, 0, 0}},
    {"Escape cuts a pause short and does not end the credits", 0, "\x1b", {1000, 0, 1000, 1000}},
};

TEST_F(stages, TheEndScreenComesLineByLine) {
    // A clock that moves a millisecond at each rest and not at readings shows
    // the pauses exactly; one that moves at every reading, within the time the
    // readings take.
    for (const std::int32_t step : {0, 1}) {
        for (const ending& e : endings) {
            SCOPED_TRACE(std::string(e.name) + ", clock step " + std::to_string(step));
            restart();
            dev.stepPerRead = step;
            dev.passesPerMs = step == 0 ? 1 : 0;
            writeStage(1, room);
            gameCls g(gameCls::setUpOnly);
            dev.scriptKeys(0, e.keys);
            // When each number of rows in use was first seen at a key test.
            std::map<int, std::int32_t> seen;
            dev.onPump = [&] { seen.emplace(console::view().rowsInUse(), dev.clock()); };
            const std::int32_t start = dev.clock();
            std::int32_t end = 0;
            try {
                g.endGame(e.won);
            } catch (const console::exitCalled& x) {
                end = dev.clock();
                EXPECT_EQ(x.status, 0);
            }
            dev.onPump = nullptr;
            EXPECT_EQ(dev.screen(), endScreen(e.won ? "Congradulations!" : "Game Over"));
            ASSERT_EQ(seen.size(), 3u);
            const std::int32_t times[5] = {start, seen[1], seen[3], seen[5], end};
            for (int p = 0; p < 4; ++p) {
                EXPECT_NEAR(times[p + 1] - times[p], e.pauses[p], 5 * step) << "pause " << p;
            }
        }
    }
}

} // namespace
