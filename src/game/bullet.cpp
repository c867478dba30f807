#include "game/bullet.h"

bulletCls::bulletCls() {
    delayFract = 0.5f;
    Ch = '.';
}
