#include "game_fixture.h"

#include <string>

namespace {

using shipMovement = gameTest;

// The right-hand column has no wall character: the grid's edge stops the ship there.
const std::vector<std::string> shipStage = {
    "#########", //
    "#   #    ", //
    "# # #### ", //
    "#        ", //
    "#########", //
};

struct shipCase {
    const char* name;
    int x, y;
    int addx, addy;
    int addxN, addyN;
    int endX, endY;
    int endAddx, endAddy;
};

const shipCase shipCases[] = {
    {"a resting ship takes a free request and steps at once", 1, 3, 0, 0, 1, 0, 2, 3, 1, 0},
    {"without a request the ship rests", 1, 3, 0, 0, 0, 0, 1, 3, 0, 0},
    {"a request into a wall waits and the course is kept", 2, 3, 1, 0, 0, -1, 3, 3, 1, 0},
    {"a waiting request is taken where the way opens", 3, 3, 1, 0, 0, -1, 3, 2, 0, -1},
    {"the opposite direction reverses at once", 5, 3, 1, 0, -1, 0, 4, 3, -1, 0},
    {"a wall stops the ship, which keeps pointing into it", 3, 1, 1, 0, 1, 0, 3, 1, 1, 0},
    {"the grid's edge stops the ship like a wall", 8, 1, 1, 0, 1, 0, 8, 1, 1, 0},
    {"a blocked ship ignores a request into another wall", 3, 1, 1, 0, 0, -1, 3, 1, 1, 0},
};

TEST_F(shipMovement, OneTickTurnsWhereTheWayIsOpenAndStepsUnlessAWallBlocks) {
    for (const shipCase& c : shipCases) {
        SCOPED_TRACE(c.name);
        restart();
        writeStage(1, shipStage);
        gameCls g(gameCls::setUpOnly);
        calm(g);
        g.s.x = c.x;
        g.s.y = c.y;
        g.s.addx = c.addx;
        g.s.addy = c.addy;
        g.s.addxN = c.addxN;
        g.s.addyN = c.addyN;
        g.s.invCount = 0;
        g.s.show(1);

        g.moveShip();

        EXPECT_EQ(g.s.x, c.endX);
        EXPECT_EQ(g.s.y, c.endY);
        EXPECT_EQ(g.s.addx, c.endAddx);
        EXPECT_EQ(g.s.addy, c.endAddy);
        // The request is only ever replaced by the keys.
        EXPECT_EQ(g.s.addxN, c.addxN);
        EXPECT_EQ(g.s.addyN, c.addyN);
        EXPECT_EQ(at(c.endX, c.endY), 'S');
        if (c.endX != c.x || c.endY != c.y) {
            EXPECT_EQ(at(c.x, c.y), ' ');
        }
    }
}

TEST_F(shipMovement, AFreshShipBlinksForTwentyTicksThenStaysInSight) {
    writeStage(1, shipStage);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    std::string seen;
    for (int tick = 1; tick <= 22; ++tick) {
        g.moveShip();
        seen += at(g.s.x, g.s.y);
        if (tick == 20) {
            EXPECT_EQ(g.s.invCount, 0);
        }
    }
    EXPECT_EQ(seen, "S S S S S S S S S S SS");
}

using alienPursuit = gameTest;

// An alien in the middle has all four neighbours as arms; the corner cells
// beside every arm are free, so an arm is an opening until it is walled up.
const std::vector<std::string> crossStage = {
    "#####", //
    "#   #", //
    "#   #", //
    "#   #", //
    "#####", //
};

struct step {
    int dx, dy;
};

step stepFor(char d) {
    switch (d) {
    case 'R':
        return {1, 0};
    case 'L':
        return {-1, 0};
    case 'D':
        return {0, 1};
    default:
        return {0, -1};
    }
}

struct orderCase {
    int difX, difY;
    const char* order; // candidates 0 to 3
};

const orderCase orderCases[] = {
    {5, -2, "RUDL"}, // the ship 5 right, 2 up
    {-1, 3, "DLRU"}, // 1 left, 3 down
    {-4, 4, "LDUR"}, // a tie goes horizontal first
    {0, -6, "URLD"}, // same column
    {2, 0, "RDUL"},  // same row
    {0, 0, "RDUL"},  // same cell
};

TEST_F(alienPursuit, CandidatesAreTriedInOrderAndTheFirstOpeningIsTaken) {
    writeStage(1, crossStage);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    alienCls& a = g.aliens[0];
    for (const orderCase& c : orderCases) {
        // Walling up the first k candidates makes candidate k the one taken.
        for (int k = 0; k <= 4; ++k) {
            SCOPED_TRACE(std::string(c.order) + " with " + std::to_string(k) + " walled up");
            for (int y = 1; y <= 3; ++y) {
                for (int x = 1; x <= 3; ++x) {
                    g.scrn.scr[y][x] = ' ';
                }
            }
            for (int w = 0; w < k; ++w) {
                const step s = stepFor(c.order[w]);
                g.scrn.scr[2 + s.dy][2 + s.dx] = '#';
            }
            a.x = a.y = 2;
            g.s.x = static_cast<std::int16_t>(2 + c.difX);
            g.s.y = static_cast<std::int16_t>(2 + c.difY);

            g.moveAlien(0);

            const step s = k < 4 ? stepFor(c.order[k]) : step{0, 0};
            EXPECT_EQ(a.x, 2 + s.dx);
            EXPECT_EQ(a.y, 2 + s.dy);
            EXPECT_EQ(at(a.x, a.y), 'A');
        }
    }
}

// A corridor in row 2 from column 1 to 5, with a niche above column 4.
const std::vector<std::string> chaseStage = {
    "#######", //
    "#### ##", //
    "#     #", //
    "#######", //
};

TEST_F(alienPursuit, TheAlienStopsWhereEveryWayIsAStraightBlindAlley) {
    struct chase {
        const char* name;
        int shipX, shipY;
        int startX, startY;
        std::vector<std::pair<int, int>> cells; // after each move
    };
    const chase chases[] = {
        {"along the corridor", 5, 2, 2, 2, {{3, 2}, {4, 2}, {4, 2}, {4, 2}}},
        {"out of the niche", 1, 2, 4, 1, {{4, 2}, {4, 2}, {4, 2}}},
    };
    for (const chase& c : chases) {
        SCOPED_TRACE(c.name);
        restart();
        writeStage(1, chaseStage);
        gameCls g(gameCls::setUpOnly);
        calm(g);
        g.s.x = c.shipX;
        g.s.y = c.shipY;
        alienCls& a = g.aliens[0];
        a.x = c.startX;
        a.y = c.startY;
        a.show(1);
        for (const auto& [x, y] : c.cells) {
            g.moveAlien(0);
            EXPECT_EQ(a.x, x);
            EXPECT_EQ(a.y, y);
        }
        EXPECT_EQ(dev.row(2).substr(0, 7), "#### ##");
        EXPECT_EQ(dev.row(3).substr(0, 7), "#   A #");
    }
}

TEST_F(alienPursuit, AKilledAlienIsNeverMovedOrDrawnAgain) {
    writeStage(1, crossStage);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    alienCls& dead = g.aliens[1];
    dead.x = dead.y = 2;
    dead.time = -10'000;
    g.s.x = g.s.y = 1;
    play(g, [&] { return dev.clock() < 1000; });
    EXPECT_EQ(dead.x, 2);
    EXPECT_EQ(dead.y, 2);
    EXPECT_EQ(dead.time, -10'000);
    EXPECT_EQ(at(2, 2), ' ');
}

using keyboard = gameTest;

TEST_F(keyboard, KeysRecordTheRequestedDirectionAndOthersAreDropped) {
    struct keyCase {
        int code;
        int addxN, addyN;
    };
    // A request that no key makes shows which keys left it alone.
    constexpr int untouched = 7;
    const keyCase keys[] = {
        {'w', 0, -1},
        {'W', 0, -1},
        {'8', 0, -1},
        {'s', 0, 1},
        {'S', 0, 1},
        {'2', 0, 1},
        {'a', -1, 0},
        {'A', -1, 0},
        {'4', -1, 0},
        {'d', 1, 0},
        {'D', 1, 0},
        {'6', 1, 0},
        {'x', untouched, untouched},
        {'q', untouched, untouched},
        {'5', untouched, untouched},
        {'\r', untouched, untouched},
        {' ', untouched, untouched},
    };
    for (const keyCase& k : keys) {
        SCOPED_TRACE(k.code);
        restart();
        writeStage(1, shipStage);
        gameCls g(gameCls::setUpOnly);
        calm(g);
        g.s.addxN = g.s.addyN = untouched;
        dev.scriptKey(0, k.code);
        // A few passes in quick succession, too soon for the ship to move: the
        // key is handled in the first.
        dev.passesPerMs = 1;
        int pumps = 0;
        play(g, [&] { return ++pumps < 5; });
        EXPECT_EQ(g.s.addxN, k.addxN);
        EXPECT_EQ(g.s.addyN, k.addyN);
        // Keys steer nothing by themselves, and a resting ship cannot fire.
        EXPECT_EQ(g.s.addx, 0);
        EXPECT_EQ(g.s.addy, 0);
        EXPECT_EQ(g.s.numOfBullets, 0);
    }
}

using bulletFlight = gameTest;

TEST_F(bulletFlight, AFiredBulletsFirstStep) {
    struct flightCase {
        const char* name;
        int x, y; // the firing cell; the ship moves right
        int inFlight;
        char from, ahead;
        const char* status;
    };
    // A score the status line does not show yet tells whether it was rewritten.
    const flightCase cases[] = {
        {"against a wall it goes at once, undrawn", 3, 1, 0, ' ', '#',
         "Lives = 3; Score = 0; Stage = 1"},
        {"in the open it is drawn one cell ahead", 1, 3, 1, ' ', '.',
         "Lives = 3; Score = 9; Stage = 1"},
    };
    for (const flightCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        writeStage(1, shipStage);
        gameCls g(gameCls::setUpOnly);
        calm(g);
        g.s.x = static_cast<std::int16_t>(c.x);
        g.s.y = static_cast<std::int16_t>(c.y);
        g.s.addx = 1;
        g.s.show(1);
        ASSERT_EQ(g.s.fire(), 0);
        g.s.score = 9;

        g.moveBullet(0);

        EXPECT_EQ(g.s.numOfBullets, c.inFlight);
        EXPECT_EQ(at(c.x, c.y), c.from);
        EXPECT_EQ(at(c.x + 1, c.y), c.ahead);
        EXPECT_EQ(statusLine(g), c.status);
    }
}

TEST_F(bulletFlight, ABulletMovedDownASlotWaitsForTheNextPass) {
    writeStage(1, shipStage);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    // Bullet 0 is against the wall, bullet 1 in the open; both are due.
    g.s.numOfBullets = 2;
    g.s.bullets[0].x = 3;
    g.s.bullets[0].y = 1;
    g.s.bullets[0].addx = 1;
    g.s.bullets[0].addy = 0;
    g.s.bullets[1].x = 1;
    g.s.bullets[1].y = 3;
    g.s.bullets[1].addx = 1;
    g.s.bullets[1].addy = 0;
    g.s.bullets[0].time = g.s.bullets[1].time = -1000;

    std::vector<int> columns;
    play(g, [&] {
        columns.push_back(g.s.numOfBullets == 1 ? g.s.bullets[0].x : -1);
        return columns.size() < 2;
    });
    EXPECT_EQ(columns, (std::vector<int>{1, 2}));
}

} // namespace
