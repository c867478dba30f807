// The game object: the playfield, the ship and the aliens of the current
// stage, and everything that happens to them.
#pragma once

#include "game/alien.h"
#include "game/commands.h"
#include "game/screen.h"
#include "game/ship.h"

#include <cstdint>

class gameCls {
  public:
    // Picks the constructor that sets the first stage up but does not play it.
    struct setUpOnlyTag {
        explicit setUpOnlyTag() = default;
    };
    static constexpr setUpOnlyTag setUpOnly{};

    [[noreturn]] void loop();
    void carryOut(command what);

    screenCls scrn;
    shipCls s;
    // Every alien of the stage, killed ones included.
    alienCls* aliens = nullptr;
    std::uint16_t NumOfAliens = 0;

    // Sets up the first stage and plays; ends only by leaving the process.
    gameCls();
    explicit gameCls(setUpOnlyTag);
    ~gameCls();
    gameCls(const gameCls&) = delete;
    gameCls& operator=(const gameCls&) = delete;

    void moveShip();
    void moveAlien(const int i);
    void moveBullet(const int i);
    int shipHitAliens();
    int alienHitShip(const unsigned i);
    void killedShip();
    void printStatus();
    int bulletHitAlien(const unsigned j);
    int alienHitBullet(const unsigned i);
    [[noreturn]] void endGame(int i);
    int allDead();
    void NextStage();
    void restUntilDue();
};
