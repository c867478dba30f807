#include "game/ship.h"

shipCls::shipCls() {
    Ch = 'S';
    score = 0;
    lives = 3;
    delayFract = 1.0f;
    MaxInvCount = 20;
    MaxBullets = 3;
    bullets = new bulletCls[MaxBullets];
    shipInit();
}

shipCls::~shipCls() {
    delete[] bullets;
}

// Later bullets move down a slot with their own pace; the vacated slot is left as it was.
int shipCls::removeBullet(unsigned i) {
    --numOfBullets;
    if (numOfBullets <= i) {
        return 1;
    }
    for (unsigned k = i; k < numOfBullets; ++k) {
        bullets[k] = bullets[k + 1];
    }
    return 0;
}
