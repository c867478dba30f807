#include "game/alien.h"

alienCls::alienCls() {
    Ch = 'A';
    delayFract = 2.0f;
    alienInit();
}
