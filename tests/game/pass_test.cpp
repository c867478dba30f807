// Whole passes of the main loop: in which order the actors move, what the
// player sees after each pass, when the next stage comes, how many keys a
// pass reads and when the game wakes up again.
#include "game_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using passes = gameTest;

// A long corridor with wall all round.
const std::vector<std::string> corridor = {
    "##########", //
    "#        #", //
    "##########", //
};

// Open floor, so that an alien's every step is an opening.
const std::vector<std::string> hall = {
    "#######", //
    "#     #", //
    "#     #", //
    "#######", //
};

class filmed : public gameTest {
  protected:
    // The clock moves only while the game rests, so every actor moves at the
    // very moment it falls due and the pictures below are exact.
    filmed() { dev.stepPerRead = 0; }

    // A game that stops resting would spin on one clock reading: so many key
    // tests end the run instead.
    static constexpr int MOST_KEY_TESTS = 10'000;

    // On (1, 1), vulnerable, heading right, due at 100 ms.
    static void shipHeadingRight(gameCls& g) {
        g.s.x = g.s.y = 1;
        g.s.addx = g.s.addxN = 1;
        g.s.invCount = 0;
        g.s.time = 0;
        g.s.show(1);
    }

    // On (x, y), vulnerable, standing still as at the start, due at 100 ms.
    static void shipStandingAt(gameCls& g, int x, int y) {
        g.s.x = static_cast<std::int16_t>(x);
        g.s.y = static_cast<std::int16_t>(y);
        g.s.addx = g.s.addy = g.s.addxN = g.s.addyN = 0;
        g.s.invCount = 0;
        g.s.time = 0;
        g.s.show(1);
    }

    // Alien i living on (x, y), drawn there, first due at 200 ms.
    static alienCls& alienAt(gameCls& g, unsigned i, int x, int y) {
        alienCls& a = g.aliens[i];
        a.killed = 0;
        a.x = static_cast<std::int16_t>(x);
        a.y = static_cast<std::int16_t>(y);
        a.time = 0;
        a.show(1);
        return a;
    }

    // The given columns of view row r at every key test where they changed,
    // each as "<clock> <text>", until the clock reaches `until`.
    std::vector<std::string> rows(gameCls& g, int r, std::size_t cols, std::int32_t until) {
        std::vector<std::string> frames;
        std::string last;
        int tests = 0;
        play(g, [&] {
            const std::int32_t now = dev.clock();
            const std::string text = dev.row(r).substr(0, cols);
            if (frames.empty() || text != last) {
                frames.push_back(std::to_string(now) + " " + text);
                last = text;
            }
            return now < until && ++tests < MOST_KEY_TESTS;
        });
        return frames;
    }
};

TEST_F(filmed, ABulletFiredOnTheMoveMovesBeforeTheShipAndGainsACellEveryTick) {
    writeStage(1, corridor);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    shipHeadingRight(g);
    dev.scriptKey(0, ' ');

    // The bullet's first step erases the firing cell, ship and all; at 100 ms
    // it steps on before the ship is drawn on the cell it left.
    EXPECT_EQ(rows(g, 2, 10, 600), (std::vector<std::string>{
                                       "0 #S       #",
                                       "50 # .      #",
                                       "100 # S.     #",
                                       "150 # S .    #",
                                       "200 #  S .   #",
                                       "250 #  S  .  #",
                                       "300 #   S  . #",
                                       "350 #   S   .#",
                                       "400 #    S   #",
                                       "500 #     S  #",
                                       "600 #      S #",
                                   }));
    EXPECT_EQ(g.s.numOfBullets, 0);
    EXPECT_EQ(statusLine(g), "Lives = 3; Score = 0; Stage = 1");
}

TEST_F(filmed, WhenTheShipAndAnAlienAreDueTogetherTheShipMovesFirst) {
    writeStage(1, hall);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    shipHeadingRight(g);
    alienCls& a = g.aliens[1];
    a.killed = 0;
    a.x = 3;
    a.y = 1;
    a.time = -100;
    a.show(1);

    // At 100 ms the ship steps first and is drawn; the alien then steps onto
    // it and dies there undrawn. The ship goes on, blinking, and blinks on
    // against the wall as well.
    EXPECT_EQ(rows(g, 2, 7, 600), (std::vector<std::string>{
                                      "0 #S A  #",
                                      "100 # S   #",
                                      "200 #  S  #",
                                      "300 #     #",
                                      "400 #    S#",
                                      "500 #     #",
                                      "600 #    S#",
                                  }));
    EXPECT_EQ(a.killed, 1);
    EXPECT_EQ(dev.bells, 1);
    EXPECT_EQ(statusLine(g), "Lives = 2; Score = 0; Stage = 1");
}

// Three rows of open floor, so that every step the aliens try is an opening.
const std::vector<std::string> wideHall = {
    "###########", //
    "#         #", //
    "#         #", //
    "#         #", //
    "###########", //
};

TEST_F(filmed, AliensDueInOnePassMoveInIndexOrderEachErasingTheCellItLeaves) {
    struct chase {
        const char* name;
        int x1; // alien 1's column; alien 2 stands beside it, and both close in on the ship
        int x2;
        std::vector<std::string> film;
    };
    const chase chases[] = {
        // Alien 2 steps onto the cell alien 1 has just left and is drawn there.
        {"the later alien steps onto the cell the earlier left",
         5,
         6,
         {"0 #S   AA   #", "200 #S  AA    #", "400 #S AA     #", "600 #SAA      #"}},
        // Alien 1 steps onto alien 2's cell first; alien 2's erase as it leaves
        // blanks the cell, and alien 1, on it, is not seen until it moves on.
        {"the earlier alien steps onto the cell the later leaves",
         6,
         5,
         {"0 #S   AA   #", "200 #S  A     #", "400 #S A      #", "600 #SA       #"}},
    };
    for (const chase& c : chases) {
        SCOPED_TRACE(c.name);
        restart();
        dev.setClock(0);
        writeStage(1, wideHall);
        gameCls g(gameCls::setUpOnly);
        calm(g);
        shipStandingAt(g, 1, 2);
        alienCls& a1 = alienAt(g, 1, c.x1, 2);
        alienCls& a2 = alienAt(g, 2, c.x2, 2);

        EXPECT_EQ(rows(g, 3, 11, 600), c.film);
        EXPECT_EQ(a1.x, c.x1 - 3);
        EXPECT_EQ(a2.x, c.x2 - 3);
        EXPECT_EQ(statusLine(g), "Lives = 3; Score = 0; Stage = 1");
    }
}

TEST_F(filmed, OfTwoAliensMeetingTheShipInOnePassTheFirstCostsALifeAndTheSecondIsDrawnOverIt) {
    writeStage(1, wideHall);
    gameCls g(gameCls::setUpOnly);
    calm(g);
    shipStandingAt(g, 3, 2);
    alienCls& left = alienAt(g, 1, 2, 2);
    alienCls& right = alienAt(g, 2, 4, 2);

    // At 200 ms alien 1 steps onto the ship and dies there undrawn; the ship
    // is invincible by the time alien 2 steps on, so alien 2 is drawn over it.
    // The ship's next tick draws it again, blinking, and at 400 ms it is hidden
    // as alien 2 steps off to the right, the first way it tries.
    EXPECT_EQ(rows(g, 3, 11, 500), (std::vector<std::string>{
                                       "0 # ASA     #",
                                       "200 #  A      #",
                                       "300 #  S      #",
                                       "400 #   A     #",
                                       "500 #  SA     #",
                                   }));
    EXPECT_EQ(left.killed, 1);
    EXPECT_EQ(right.killed, 0);
    EXPECT_EQ(dev.bells, 1);
    EXPECT_EQ(statusLine(g), "Lives = 2; Score = 0; Stage = 1");
}

TEST_F(filmed, TheGameRestsUntilTheNextActorFallsDueAndNoLonger) {
    writeStage(1, {
                      "####################", //
                      "#                  #", //
                      "#                  #", //
                      "#                  #", //
                      "####################", //
                  });
    gameCls g(gameCls::setUpOnly);
    calm(g);
    // The ship's ticks fall between the alien's moves.
    g.s.x = g.s.y = 1;
    g.s.invCount = 0;
    g.s.time = 50;
    alienCls& a = g.aliens[1];
    a.killed = 0;
    a.x = 18;
    a.y = 3;
    a.time = 2000;

    std::vector<std::int32_t> seen;
    play(g, [&] {
        seen.push_back(dev.clock());
        return seen.back() < 2700 && seen.size() < MOST_KEY_TESTS;
    });
    std::vector<std::int32_t> due = {0};
    for (std::int32_t t = 150; t <= 2750; t += 100) {
        due.push_back(t);
    }
    for (std::int32_t t = 2200; t <= 2750; t += 200) {
        due.push_back(t);
    }
    std::sort(due.begin(), due.end());
    EXPECT_EQ(seen, due);
    EXPECT_EQ(a.x, 15);
    EXPECT_EQ(a.y, 3);
}

TEST_F(passes, TwoKeysTypedTogetherAreReadInTwoPasses) {
    writeStage(1, {
                      "#####", //
                      "#   #", //
                      "#   #", //
                      "#   #", //
                      "#####", //
                  });
    gameCls g(gameCls::setUpOnly);
    calm(g);
    g.s.x = g.s.y = 2;
    g.s.invCount = 0;
    g.s.time = dev.clock();
    // Typed a millisecond before the ship's tick: the pass that reads "w"
    // finds the ship not yet due, the next one finds it due and reads "s".
    dev.scriptKeys(g.s.time + 99, "ws");

    std::vector<int> rowsAfterTicks;
    std::int32_t lastTick = g.s.time;
    play(g, [&] {
        if (g.s.time != lastTick) {
            lastTick = g.s.time;
            rowsAfterTicks.push_back(g.s.y);
        }
        return rowsAfterTicks.size() < 3;
    });
    EXPECT_EQ(rowsAfterTicks, (std::vector<int>{1, 2, 3}));
}

TEST_F(filmed, TheLastKillBringsUpTheNextStageBeforeThatPassReadsItsKey) {
    struct lastKill {
        const char* name;
        char how; // B a bullet steps onto the alien, S the ship does, b the alien steps onto
                  // a bullet, s onto the ship
        const char* status;
    };
    const lastKill kills[] = {
        {"shot by a bullet in the bullet phase", 'B', "Lives = 3; Score = 1; Stage = 2"},
        {"run into by the ship in the ship phase", 'S', "Lives = 2; Score = 0; Stage = 2"},
        {"onto a bullet in the alien phase", 'b', "Lives = 3; Score = 1; Stage = 2"},
        {"onto the ship in the alien phase", 's', "Lives = 2; Score = 0; Stage = 2"},
    };
    constexpr std::int32_t T = 1000;
    constexpr std::int32_t never = 500'000;
    for (const lastKill& k : kills) {
        SCOPED_TRACE(k.name);
        restart();
        writeStage(1, hall);
        writeStage(2, corridor);
        gameCls g(gameCls::setUpOnly);
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            g.aliens[i].killed = 1;
        }
        alienCls& a = g.aliens[0];
        a.killed = 0;
        a.y = 2;
        a.time = never;
        g.s.invCount = 0;
        g.s.x = 1;
        g.s.y = 2;
        g.s.time = T;
        bulletCls& b = g.s.bullets[0];
        b.y = 2;
        b.addx = 1;
        b.addy = 0;
        switch (k.how) {
        case 'B':
            a.x = 4;
            g.s.numOfBullets = 1;
            b.x = 3;
            b.time = T - 50;
            break;
        case 'S':
            a.x = 4;
            g.s.x = 3;
            g.s.addx = g.s.addxN = 1;
            g.s.time = T - 100;
            break;
        case 'b':
            a.x = 5;
            a.time = T - 200;
            g.s.numOfBullets = 1;
            b.x = 4;
            b.time = never;
            break;
        case 's':
            a.x = 2;
            a.time = T - 200;
            break;
        }
        dev.scriptKey(T, 'd');

        // The key is read at the end of the pass that set up stage 2, and is
        // seen at the key test of the pass after it.
        int testsOnStage2 = 0;
        int tests = 0;
        play(g, [&] {
            return (g.scrn.stage == 1 || ++testsOnStage2 < 2) && ++tests < MOST_KEY_TESTS;
        });
        // The killed alien went with stage 1's array: the new stage shows the kill.
        EXPECT_EQ(g.scrn.stage, 2);
        EXPECT_EQ(g.NumOfAliens, 6);
        EXPECT_EQ(statusLine(g), k.status);
        EXPECT_EQ(g.s.addxN, 1);
        EXPECT_EQ(g.s.addyN, 0);
    }
}

TEST_F(passes, TheStageEndsOnlyWhenEveryAlienIsKilled) {
    // K killed, L living, for aliens 0 to 4.
    const char* const patterns[] = {"KKKKK", "LKKKK", "KLKKK", "KKLKK",
                                    "KKKLK", "KKKKL", "KLLLL", "LLLLL"};
    for (const char* p : patterns) {
        SCOPED_TRACE(p);
        restart();
        writeStage(1, hall);
        writeStage(2, corridor);
        gameCls g(gameCls::setUpOnly);
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            g.aliens[i].killed = p[i] == 'K';
        }
        // One pass: its stage test has run when it looks at the keys.
        play(g, [] { return false; });
        const bool allKilled = std::string(p) == "KKKKK";
        EXPECT_EQ(g.scrn.stage, allKilled ? 2 : 1);
        EXPECT_EQ(statusLine(g).substr(20), allKilled ? "; Stage = 2" : "; Stage = 1");
    }
}

} // namespace
