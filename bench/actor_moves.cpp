#include "bench/actor_moves.h"

#include "console/clock_math.h"

#include <algorithm>

namespace bench {
namespace {

std::int32_t interval(const beingCls& a) {
    return static_cast<std::int32_t>(a.delayFract * DELAY_LEN);
}

std::int32_t lateness(const beingCls& a, std::int32_t before) {
    return console::clockSince(a.time, before) - interval(a);
}

} // namespace

void actorMoves::snapshot(const gameCls& game) {
    shipTime = game.s.time;
    numAliens = std::min<int>(game.NumOfAliens, MOST_ACTORS);
    for (int i = 0; i < numAliens; ++i) {
        alienTime[i] = game.aliens[i].time;
    }
    numBullets = std::min<int>(game.s.numOfBullets, MOST_ACTORS);
    for (int i = 0; i < numBullets; ++i) {
        const bulletCls& b = game.s.bullets[i];
        bullets[i] = {b.x, b.y, b.addx, b.addy, b.time};
    }
}

void actorMoves::add(kind k, std::int32_t late) {
    moves[found++] = {k, late};
}

std::span<const move> actorMoves::follow(const gameCls& game) {
    found = 0;
    if (game.s.time != shipTime) {
        add(SHIP, lateness(game.s, shipTime));
    }
    for (int i = 0; i < numAliens; ++i) {
        const alienCls& a = game.aliens[i];
        if (a.time != alienTime[i]) {
            add(ALIEN, lateness(a, alienTime[i]));
        }
    }
    // Bullets keep their order as others leave the store and new ones join at
    // its end; each one seen before is where it was or one step on.
    int k = 0;
    for (int j = 0; j < game.s.numOfBullets && j < MOST_ACTORS; ++j) {
        const bulletCls& b = game.s.bullets[j];
        const auto same = [&](const bulletSeen& o) {
            if (o.addx != b.addx || o.addy != b.addy) {
                return false;
            }
            if (o.time == b.time) {
                return o.x == b.x && o.y == b.y;
            }
            return o.x + o.addx == b.x && o.y + o.addy == b.y;
        };
        while (k < numBullets && !same(bullets[k])) {
            ++k;
        }
        if (k == numBullets) {
            break;
        }
        if (bullets[k].time != b.time) {
            add(BULLET, lateness(b, bullets[k].time));
        }
        ++k;
    }
    snapshot(game);
    return {moves, static_cast<std::size_t>(found)};
}

} // namespace bench
