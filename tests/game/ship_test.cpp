// The ship as the player sees it tick by tick: blinking while invincible,
// whether it moves, rests or is held against a wall, and what the keys do to it.
#include "game_fixture.h"

#include <algorithm>
#include <string>

namespace {

using shipInSight = gameTest;

TEST_F(shipInSight, AShipBlinksWhileInvincibleWhetherItMovesRestsOrIsBlocked) {
    struct course {
        const char* name;
        int x;    // start column in row 1
        int addx; // its course, also the request
    };
    const course courses[] = {
        {"moving", 1, 1},
        {"resting", 5, 0},
        {"held against the wall", 24, 1},
    };
    for (const course& c : courses) {
        SCOPED_TRACE(c.name);
        restart();
        writeStage(1,
                   {std::string(26, '#'), "#" + std::string(24, ' ') + "#", std::string(26, '#')});
        gameCls g(gameCls::setUpOnly);
        calm(g);
        g.s.x = static_cast<std::int16_t>(c.x);
        g.s.y = 1;
        g.s.addx = g.s.addxN = static_cast<std::int16_t>(c.addx);
        // As after a lost life.
        g.s.invCount = g.s.MaxInvCount;
        g.s.show(1);
        std::string seen;
        for (int tick = 1; tick <= 22; ++tick) {
            const int wasX = g.s.x;
            g.moveShip();
            seen += at(g.s.x, g.s.y);
            if (g.s.x != wasX) {
                EXPECT_EQ(at(wasX, 1), ' ') << "tick " << tick;
            }
        }
        EXPECT_EQ(seen, "S S S S S S S S S S SS");
        EXPECT_EQ(g.s.x, c.addx == 0 ? c.x : std::min(c.x + 22, 24));
    }
}

using commands = gameTest;

TEST_F(commands, OnlySpaceFiresAndOnlyTheDirectionKeysSteer) {
    // Keys that are no command, and space.
    const int codes[] = {'x', 'f', 'F', 'e',  'q',  'Q',  '0',  '1',  '3', '5', '7',  '9',
                         '.', ',', '+', '\r', '\n', '\t', '\b', 0x7F, 3,   0,   0xE4, ' '};
    for (const int code : codes) {
        SCOPED_TRACE(code);
        restart();
        writeStage(1, {"#########", "#       #", "#########"});
        gameCls g(gameCls::setUpOnly);
        calm(g);
        // Moving, so that a key that fired would launch a bullet.
        g.s.x = g.s.y = 1;
        g.s.addx = g.s.addxN = 1;
        dev.scriptKey(0, code);
        dev.passesPerMs = 1;
        int pumps = 0;
        play(g, [&] { return ++pumps < 5; });
        EXPECT_EQ(g.s.numOfBullets, code == ' ' ? 1 : 0);
        EXPECT_EQ(g.s.addxN, 1);
        EXPECT_EQ(g.s.addyN, 0);
        EXPECT_EQ(g.s.addx, 1);
    }
}

} // namespace
