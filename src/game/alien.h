// An alien: killed ones stay in the stage's array until the next stage.
#pragma once

#include "game/being.h"

#include <cstdint>

class alienCls : public beingCls {
  public:
    std::int16_t killed;

    alienCls();

    void alienInit() {
        beingInit();
        killed = 0;
        time = console::clockAdd(time, INIT_ALIEN_DELAY);
    }
};
