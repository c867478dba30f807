// The actors' moves, seen from outside the game: an actor moved in a pass
// when its `time` changed, and it was late by what the new `time` lies
// beyond the old one plus its interval, in milliseconds of the game clock.
// The game itself runs unchanged; this only looks at it between passes.
#pragma once

#include "game/game.h"

#include <cstdint>
#include <span>

namespace bench {

enum kind { SHIP, BULLET, ALIEN, KINDS };

struct move {
    kind k;
    std::int32_t late;
};

class actorMoves {
  public:
    // The actors as they stand, the first pass or a new stage's.
    void snapshot(const gameCls& game);
    // The moves made since the last look; then the actors as they stand.
    std::span<const move> follow(const gameCls& game);

  private:
    struct bulletSeen {
        std::int16_t x, y, addx, addy;
        std::int32_t time;
    };
    static constexpr int MOST_ACTORS = 256;

    void add(kind k, std::int32_t late);

    std::int32_t shipTime = 0;
    int numAliens = 0;
    std::int32_t alienTime[MOST_ACTORS] = {};
    int numBullets = 0;
    bulletSeen bullets[MOST_ACTORS] = {};
    // The moves of one look: at most every actor once.
    move moves[1 + 2 * MOST_ACTORS] = {};
    int found = 0;
};

} // namespace bench
