// What every actor has in common: a cell, a glyph and its own pace.
#pragma once

#include "console/clock_math.h"
#include "console/console.h"

#include <cmath>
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
        if (isDue(dif)) {
            time = console::clock();
            return 1;
        }
        return 0;
    }

    // The first clock reading at which goYet finds the actor due, so that the
    // game can rest until then and not a millisecond longer.
    std::int32_t dueAt() const { return console::clockAdd(time, leastDueDifference()); }

  private:
    bool isDue(std::int32_t dif) const { return static_cast<float>(dif) >= delayFract * DELAY_LEN; }

    // The least difference that isDue takes. The ceiling of the limit always
    // is one; below it only differences of hours, which float rounds up to the
    // limit, can be, and isDue itself tells.
    std::int32_t leastDueDifference() const {
        const float limit = delayFract * DELAY_LEN;
        if (!(limit < static_cast<float>(INT32_MAX))) {
            return INT32_MAX;
        }
        if (!(limit > static_cast<float>(INT32_MIN))) {
            return INT32_MIN;
        }
        auto dif = static_cast<std::int32_t>(std::ceil(limit));
        while (dif > INT32_MIN && isDue(dif - 1)) {
            --dif;
        }
        return dif;
    }
};
