// The player's ship, with its bullet store, score and lives.
#pragma once

#include "game/being.h"
#include "game/bullet.h"

#include <cstdint>

class shipCls : public beingCls {
  public:
    // Slots 0 to numOfBullets - 1 are the bullets in flight, oldest first.
    bulletCls* bullets;
    std::uint16_t MaxBullets;
    std::uint16_t numOfBullets;
    std::uint16_t score;
    std::uint16_t lives;
    // Ship ticks of invincibility left.
    std::uint16_t invCount;
    std::uint16_t MaxInvCount;
    // The step being taken...
    std::int16_t addx;
    std::int16_t addy;
    // ...and the one the keys asked for, taken over where the way is open.
    std::int16_t addxN;
    std::int16_t addyN;

    shipCls();
    ~shipCls();
    shipCls(const shipCls&) = delete;
    shipCls& operator=(const shipCls&) = delete;

    // Standing still, nothing in flight, invincible: how every stage starts.
    void shipInit() {
        beingInit();
        numOfBullets = 0;
        addyN = addxN = addy = addx = 0;
        invCount = MaxInvCount;
    }

    // 0 when a bullet was launched; 1 when the ship stands still or every slot is in use.
    int fire() {
        if (numOfBullets >= MaxBullets) {
            return 1;
        }
        if (addx == 0 && addy == 0) {
            return 1;
        }
        bulletCls& bullet = bullets[numOfBullets];
        bullet.x = x;
        bullet.y = y;
        bullet.addx = addx;
        bullet.addy = addy;
        bullet.time = console::clock();
        ++numOfBullets;
        return 0;
    }

    int removeBullet(unsigned i);

    // Every thirtieth point is worth a life.
    void incScore() {
        ++score;
        if (score % 30u == 0) {
            ++lives;
        }
    }
};
