// What every actor has in common: a cell, a glyph and its own pace.
#pragma once

#include "console.h"

#include <cstdint>

// Milliseconds per unit of delayFract.
constexpr int DELAY_LEN = 100;
// Extra wait before a new alien's first move, so the player can get going.
constexpr int INIT_ALIEN_DELAY = 2000;

// Clock readings wrap around; adding and subtracting them unsigned keeps that defined.
inline std::int32_t clockAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::int32_t clockSince(std::int32_t now, std::int32_t then) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                     static_cast<std::uint32_t>(then));
}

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
        const std::int32_t dif = clockSince(console::clock(), time);
        if (static_cast<float>(dif) >= delayFract * DELAY_LEN) {
            time = console::clock();
            return 1;
        }
        return 0;
    }
};
