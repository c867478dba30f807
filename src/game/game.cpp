#include "game/game.h"

#include "console/console.h"
#include "game/delay.h"
#include "game/endings.h"
#include "stage/room.h"

#include <cstdlib>

gameCls::gameCls() : gameCls(setUpOnly) {
    loop();
}

gameCls::gameCls(setUpOnlyTag) {
    console::srand(static_cast<std::uint16_t>(console::time(nullptr)));
    scrn.getRndCoords(s.x, s.y);
    s.show(1);
    printStatus();
    NumOfAliens = stage::FIRST_ALIENS;
    aliens = new alienCls[NumOfAliens];
    // Placement avoids walls only, so an alien drawn later may cover the ship or another alien.
    for (std::uint16_t i = 0; i < NumOfAliens; ++i) {
        scrn.getRndCoords(aliens[i].x, aliens[i].y);
        aliens[i].show(1);
    }
}

gameCls::~gameCls() {
    delete[] aliens;
}

void gameCls::loop() {
    for (;;) {
        std::int16_t i;
        // The count is read afresh: a bullet removed on the way shortens the scan.
        for (i = 0; i < s.numOfBullets; ++i) {
            if (s.bullets[i].goYet()) {
                moveBullet(i);
            }
        }
        if (s.goYet()) {
            moveShip();
        }
        for (i = 0; i < NumOfAliens; ++i) {
            if (aliens[i].killed) {
                continue;
            }
            if (aliens[i].goYet()) {
                moveAlien(i);
            }
        }
        if (allDead()) {
            NextStage();
        }
        if (!console::kbhit()) {
            restUntilDue();
            continue;
        }
        // A code that gives no command is dropped.
        if (const commandKey* key = commandFor(console::getch())) {
            carryOut(key->what);
        }
    }
}

void gameCls::carryOut(command what) {
    switch (what) {
    case command::up:
        s.addxN = 0;
        s.addyN = -1;
        break;
    case command::down:
        s.addxN = 0;
        s.addyN = 1;
        break;
    case command::left:
        s.addxN = -1;
        s.addyN = 0;
        break;
    case command::right:
        s.addxN = 1;
        s.addyN = 0;
        break;
    case command::fire:
        (void)s.fire();
        break;
    case command::quit:
        console::exit(0, GAME_QUIT);
    }
}

// A pass finds nothing to do before the first of these moments, so the game
// rests until then instead of polling; a key or a signal ends the rest sooner.
void gameCls::restUntilDue() {
    const std::int32_t now = console::clock();
    std::int32_t first = s.dueAt();
    const auto earlier = [&](const beingCls& b) {
        if (console::clockSince(b.dueAt(), now) < console::clockSince(first, now)) {
            first = b.dueAt();
        }
    };
    for (std::uint16_t i = 0; i < s.numOfBullets; ++i) {
        earlier(s.bullets[i]);
    }
    for (std::uint16_t i = 0; i < NumOfAliens; ++i) {
        if (!aliens[i].killed) {
            earlier(aliens[i]);
        }
    }
    console::rest(first);
}

void gameCls::moveShip() {
    // A request waits until the cell that way is free; until then the ship keeps its course.
    if (!scrn.onWall(s.x + s.addxN, s.y + s.addyN)) {
        s.addx = s.addxN;
        s.addy = s.addyN;
    }
    s.show(0);
    if (!scrn.onWall(s.x + s.addx, s.y + s.addy)) {
        s.x += s.addx;
        s.y += s.addy;
    }
    if (shipHitAliens()) {
        return;
    }
    // Odd counts leave the ship hidden: it blinks while invincible.
    if (s.invCount % 2 == 0) {
        s.show(1);
    }
    if (s.invCount) {
        --s.invCount;
    }
}

void gameCls::moveAlien(const int i) {
    alienCls& alien = aliens[i];
    const std::int16_t difX = s.x - alien.x;
    const std::int16_t difY = s.y - alien.y;
    std::uint16_t cho = 0;
    alien.show(0);

    // Toward the ship along the longer axis first, then the other, then away
    // along the other, and straight back last.
    const std::int16_t sx = difX >= 0 ? 1 : -1;
    const std::int16_t sy = difY >= 0 ? 1 : -1;
    std::int16_t choX[4];
    std::int16_t choY[4];
    const bool verticalFirst = std::abs(difX) < std::abs(difY);
    choX[0] = verticalFirst ? 0 : sx;
    choY[0] = verticalFirst ? sy : 0;
    choX[1] = verticalFirst ? sx : 0;
    choY[1] = verticalFirst ? 0 : sy;
    choX[2] = -choX[1];
    choY[2] = -choY[1];
    choX[3] = -choX[0];
    choY[3] = -choY[0];

    while (cho < 4 && scrn.DeadEnd(alien.x, alien.y, choX[cho], choY[cho])) {
        ++cho;
    }
    if (cho < 4) {
        alien.x += choX[cho];
        alien.y += choY[cho];
    }
    if (alienHitBullet(i)) {
        return;
    }
    if (alienHitShip(i)) {
        return;
    }
    alien.show(1);
}

void gameCls::moveBullet(const int i) {
    bulletCls& bullet = s.bullets[i];
    bullet.show(0);
    bullet.x += bullet.addx;
    bullet.y += bullet.addy;
    if (scrn.onWall(bullet.x, bullet.y)) {
        (void)s.removeBullet(i);
        return;
    }
    if (bulletHitAlien(i)) {
        (void)s.removeBullet(i);
        return;
    }
    bullet.show(1);
}

// At most one alien per call: the first hit makes the ship invincible.
int gameCls::shipHitAliens() {
    std::int16_t result = 0;
    for (std::uint16_t i = 0; i < NumOfAliens; ++i) {
        if (aliens[i].x == s.x && aliens[i].y == s.y && aliens[i].killed == 0 && s.invCount == 0) {
            aliens[i].killed = 1;
            result = 1;
            killedShip();
        }
    }
    return result;
}

// Its caller moves living aliens only, so killed is not looked at.
int gameCls::alienHitShip(const unsigned i) {
    if (aliens[i].x == s.x && aliens[i].y == s.y && s.invCount == 0) {
        killedShip();
        aliens[i].killed = 1;
        return 1;
    }
    return 0;
}

void gameCls::killedShip() {
    console::printf("\a");
    --s.lives;
    if (s.lives == 0) {
        endGame(0);
    }
    s.invCount = s.MaxInvCount;
    printStatus();
}

// Neither clears the row: a shorter text leaves the end of the longer one standing.
void gameCls::printStatus() {
    console::gotoxy(1, scrn.scRows + 1);
    console::printf("Lives = %u; Score = %u; Stage = %u", static_cast<unsigned>(s.lives),
                    static_cast<unsigned>(s.score), static_cast<unsigned>(scrn.stage));
}

// Every living alien on the bullet's cell dies; the caller removes the bullet.
int gameCls::bulletHitAlien(const unsigned j) {
    std::int16_t result = 0;
    for (std::uint16_t i = 0; i < NumOfAliens; ++i) {
        if (aliens[i].x == s.bullets[j].x && aliens[i].y == s.bullets[j].y &&
            aliens[i].killed == 0) {
            result = 1;
            aliens[i].killed = 1;
            aliens[i].show(0);
            s.incScore();
        }
    }
    printStatus();
    return result;
}

// Once the alien is killed no other bullet matches: only the lowest one on the cell is spent.
int gameCls::alienHitBullet(const unsigned i) {
    std::int16_t result = 0;
    for (std::uint16_t j = 0; j < s.numOfBullets; ++j) {
        if (aliens[i].x == s.bullets[j].x && aliens[i].y == s.bullets[j].y &&
            aliens[i].killed == 0) {
            result = 1;
            aliens[i].killed = 1;
            s.bullets[j].show(0);
            s.incScore();
            (void)s.removeBullet(j);
        }
    }
    printStatus();
    return result;
}

void gameCls::endGame(int i) {
    // The last picture of the game stays up a moment; no key cuts it short.
    timed::delay(1000);
    console::clrscr();
    console::puts(i ? WON_TEXT : LOST_TEXT);
    static const char* const credits[] = {"QUORVEX", "Game by: Xalbinor", "August 24, 1998"};
    for (const char* line : credits) {
        (void)timed::sleep(1);
        console::putchar('\n');
        console::puts(line);
    }
    console::exit(0, i ? GAME_WON : GAME_LOST);
}

int gameCls::allDead() {
    for (std::uint16_t i = 0; i < NumOfAliens; ++i) {
        if (aliens[i].killed == 0) {
            return 0;
        }
    }
    return 1;
}

void gameCls::NextStage() {
    ++scrn.stage;
    if (scrn.LoadStage()) {
        endGame(1);
    }
    s.shipInit();
    scrn.getRndCoords(s.x, s.y);
    s.show(1);

    delete[] s.bullets;
    ++s.MaxBullets;
    s.bullets = new bulletCls[s.MaxBullets];

    delete[] aliens;
    ++NumOfAliens;
    aliens = new alienCls[NumOfAliens];
    // Each alien's wait starts as it is placed.
    for (std::uint16_t i = 0; i < NumOfAliens; ++i) {
        aliens[i].alienInit();
        scrn.getRndCoords(aliens[i].x, aliens[i].y);
        aliens[i].show(1);
    }
    printStatus();
}
