// What every actor has in common: a cell, a glyph and its own pace.
#pragma once

#include "clock_math.h"
#include "console.h"

#include <cstdint>

// Milliseconds per unit of delayFract.
constexpr int DELAY_LEN = 100;
// Extra wait before a new alien's first move, so the player can get going.
constexpr int INIT_ALIEN_DELAY = 2000;

class beingCls {
  public:
    std::int16_t x;
    std::int16_t y;
    char Ch;
    // The moment the current interval counts from.
    std::int32_t time;
    float delayFract;

    void beingInit() { time = console::clock(); }

    // Cells are 0-based, the console 1-based.
    void show(int on) {
        console::gotoxy(x + 1, y + 1);
        console::putchar(on ? Ch : ' ');
    }

    // Restarting from a fresh reading rather than time + interval means a late
    // move is never made up for.
    int goYet() {
        const std::int32_t dif = console::clockSince(console::clock(), time);
        if (static_cast<float>(dif) >= delayFract * DELAY_LEN) {
            time = console::clock();
            return 1;
        }
        return 0;
    }
};
