// Resting between passes: the game sleeps until the first actor falls due,
// and what the player sees is exactly what a loop that never rests shows.
#include "game_fixture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using resting = gameTest;

struct picture {
    std::int32_t at;
    std::vector<std::string> rows;
    bool operator==(const picture&) const = default;
};

struct run {
    std::vector<picture> pictures;
    int status = -1;
    unsigned score = 0;
    unsigned lives = 0;
    int rests = 0;
};

// A player who turns every 700 ms and fires between, then quits.
void scriptPlayer(console::virtualDevice& dev, std::int32_t quitAt) {
    for (std::int32_t at = 150, k = 0; at < quitAt; at += 230, ++k) {
        dev.scriptKey(at, k % 3 == 0 ? "dsaw"[(k / 3) % 4] : ' ');
    }
    dev.scriptKey(quitAt, 27);
}

TEST_F(resting, TheGameLooksTheSameAsWhenItNeverRests) {
    namespace fs = std::filesystem;
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "stage_" + std::to_string(n) + ".txt";
        fs::copy_file(fs::path(QUORVEX_SOURCE_DIR) / "stages" / name, name);
    }
    const auto play = [&](bool busyPoll) {
        // A device of its own for each run: its own clock and script.
        console::virtualDevice own;
        own.install();
        // Passes of a loop that never rests take far less than a millisecond.
        own.passesPerMs = busyPoll ? 16 : 0;
        own.calendarTime = seed;
        own.clockLimit = 600'000;
        scriptPlayer(own, 40'000);
        gameCls g(gameCls::setUpOnly);
        run r;
        int presents = 0;
        own.onPump = [&] {
            if (own.presents != presents) {
                presents = own.presents;
                r.pictures.push_back({own.clock(), own.screen()});
            }
        };
        try {
            g.loop();
        } catch (const console::exitCalled& e) {
            r.status = e.status;
        }
        r.score = g.s.score;
        r.lives = g.s.lives;
        r.rests = own.rests;
        dev.install();
        return r;
    };
    const run polled = play(true);
    const run rested = play(false);
    ASSERT_GT(polled.pictures.size(), 100u);
    EXPECT_EQ(rested.status, polled.status);
    EXPECT_EQ(rested.score, polled.score);
    EXPECT_EQ(rested.lives, polled.lives);
    for (std::size_t i = 0; i < polled.pictures.size() && i < rested.pictures.size(); ++i) {
        if (!(rested.pictures[i] == polled.pictures[i])) {
            std::string a, b;
            for (auto& r : rested.pictures[i].rows)
                a += r + "\n";
            for (auto& r : polled.pictures[i].rows)
                b += r + "\n";
            FAIL() << i << " rested at " << rested.pictures[i].at << "\n"
                   << a << "polled at " << polled.pictures[i].at << "\n"
                   << b << "prev polled at " << polled.pictures[i - 1].at;
        }
    }
    EXPECT_LT(rested.rests, static_cast<int>(polled.pictures.size()) * 4)
        << "the game rested in far more pieces than it drew";
}

// What an actor was at the last key test.
struct seen {
    std::int16_t x, y, addx, addy;
    std::int32_t time, dueAt;
};

seen look(const beingCls& b, std::int16_t addx = 0, std::int16_t addy = 0) {
    return {b.x, b.y, addx, addy, b.time, b.dueAt()};
}

TEST_F(resting, NoRestEverEndsAfterAnActorFellDue) {
    struct paceCase {
        const char* name;
        std::int32_t clockAtStart;
        float ship, bullet, alien;
    };
    const paceCase cases[] = {
        {"the game's own paces", 0, 1.0f, 0.5f, 2.0f},
        {"fractions of the unit", 0, 0.7f, 1.0f / 3.0f, 0.1f},
        {"across the clock's wrap", INT32_MAX - 3000, 0.7f, 1.0f / 3.0f, 2.0f},
    };
    for (const paceCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        dev.stepPerRead = 0;
        dev.clockLimit = INT32_MAX;
        dev.setClock(c.clockAtStart);
        writeStage(1, firstStage);
        dev.calendarTime = seed;
        gameCls g(gameCls::setUpOnly);
        g.s.delayFract = c.ship;
        for (unsigned k = 0; k < g.s.MaxBullets; ++k) {
            g.s.bullets[k].delayFract = c.bullet;
        }
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            g.aliens[i].delayFract = c.alien;
        }
        // Scripted keys are timed on the plain clock; across the wrap the ship
        // stands still until the aliens end the game.
        if (c.clockAtStart == 0) {
            scriptPlayer(dev, 15'000);
        }

        seen ship = look(g.s);
        std::vector<seen> aliens, bullets;
        int moves = 0;
        const auto snapshot = [&] {
            ship = look(g.s);
            aliens.clear();
            for (unsigned i = 0; i < g.NumOfAliens; ++i) {
                aliens.push_back(look(g.aliens[i]));
            }
            bullets.clear();
            for (unsigned k = 0; k < g.s.numOfBullets; ++k) {
                const bulletCls& b = g.s.bullets[k];
                bullets.push_back(look(b, b.addx, b.addy));
            }
        };
        snapshot();
        // A move in this pass restarted its actor's time at this pass's reading,
        // which must be the moment the actor fell due: never a pass later.
        const auto movedOnTime = [&](const seen& before, const beingCls& now, std::int32_t at) {
            if (now.time == before.time) {
                return;
            }
            ++moves;
            EXPECT_EQ(now.time, before.dueAt) << "moved at " << at;
        };
        int passes = 0;
        playToExit(g, [&] {
            if (++passes > 1'000'000) {
                throw console::runawayGame{"the game never ended"};
            }
            const std::int32_t at = dev.clock();
            if (g.s.invCount == g.s.MaxInvCount && g.s.time == at) {
                // A new stage or a lost life set the actors up afresh.
                snapshot();
                return;
            }
            movedOnTime(ship, g.s, at);
            for (unsigned i = 0; i < g.NumOfAliens && i < aliens.size(); ++i) {
                if (!g.aliens[i].killed) {
                    movedOnTime(aliens[i], g.aliens[i], at);
                }
            }
            for (unsigned k = 0; k < g.s.numOfBullets; ++k) {
                const bulletCls& b = g.s.bullets[k];
                for (const seen& o : bullets) {
                    if (b.time == at && o.x + o.addx == b.x && o.y + o.addy == b.y &&
                        o.addx == b.addx && o.addy == b.addy && o.time != b.time) {
                        movedOnTime(o, b, at);
                    }
                }
            }
            snapshot();
        });
        EXPECT_GT(moves, 100);
    }
}

} // namespace
