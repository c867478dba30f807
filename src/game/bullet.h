// A bullet in flight: it keeps the step the ship was taking when it was fired.
#pragma once

#include "game/being.h"

#include <cstdint>

class bulletCls : public beingCls {
  public:
    std::int16_t addx;
    std::int16_t addy;

    bulletCls();
    bulletCls(const bulletCls&) = default;

    // Glyph and pace stay with the slot; only the flight moves between slots.
    bulletCls operator=(bulletCls b) {
        x = b.x;
        y = b.y;
        addx = b.addx;
        addy = b.addy;
        time = b.time;
        return *this;
    }
};
