/*
 * Pins down when an actor falls due, how a ship starts and is reset, and how its bullet slots are
 * filled and closed up. The tests set a virtual console's clock by hand, then ask actors whether
 * they may move and compare the time stamps they keep. Ships and aliens stamp themselves from that
 * clock as they are built, so the device has to be installed and set before they exist. The last
 * part ties the forecast of dueAt to what goYet really answers.
 */
#include "console/virtual_device.h"
#include "game/alien.h"
#include "game/bullet.h"
#include "game/ship.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class actors : public ::testing::Test {
  protected:
    void SetUp() override { dev.install(); }
    // The device dies with the fixture, so the console has to let go of it first.
    void TearDown() override { console::useDevice(nullptr); }
    // A step of 0 keeps the clock still between readings, so a result depends only on what
    // setClock was given.
    console::virtualDevice dev{0};
};

// The interval in milliseconds is 100 times delayFract: 0.5 gives 50.
struct pace {
    const char* name;
    float delayFract;
    std::int32_t interval;
    std::int32_t time;
};

// The wrap row starts 20 ms below the top of the clock, so its 200 ms interval ends at INT32_MIN +
// 179.
const pace paces[] = {
    {"ship", 1.0f, 100, 1000},
    {"bullet", 0.5f, 50, 1000},
    {"alien", 2.0f, 200, 1000},
    {"alien across the clock's wrap", 2.0f, 200, INT32_MAX - 20},
    {"ship with a negative time", 1.0f, 100, -5000},
};

TEST_F(actors, AnActorIsDueOnceItsIntervalHasPassedAndRestartsFromTheSecondReading) {
    for (const pace& p : paces) {
        SCOPED_TRACE(p.name);
        beingCls b;
        b.delayFract = p.delayFract;
        b.time = p.time;
        // A plain + would overflow a signed integer in the wrap row, which is undefined; clockAdd
        // wraps.
        const auto after = [&](std::int32_t ms) { return console::clockAdd(p.time, ms); };

        // The row before left the step at 7.
        dev.stepPerRead = 0;
        dev.setClock(after(p.interval - 1));
        EXPECT_EQ(b.goYet(), 0);
        // A refusal must leave the stamp alone, or frequent polling would put the move off
        // forever.
        EXPECT_EQ(b.time, p.time);
        // A time in the future is never due.
        dev.setClock(after(-1));
        EXPECT_EQ(b.goYet(), 0);

        // Moving 7 ms per reading tells the two readings apart: the ship from 1000 is found due at
        // 1100 and stamped 1107.
        dev.stepPerRead = 7;
        dev.setClock(after(p.interval));
        EXPECT_EQ(b.goYet(), 1);
        EXPECT_EQ(b.time, after(p.interval + 7));
    }
}

// The move due at 100 is made at 950, and the next interval counts from there, so 1049 is still
// too early.
TEST_F(actors, ALateMoveIsNotMadeUp) {
    beingCls b;
    b.delayFract = 1.0f;
    b.time = 0;
    dev.setClock(950);
    ASSERT_EQ(b.goYet(), 1);
    dev.setClock(1049);
    EXPECT_EQ(b.goYet(), 0);
    dev.setClock(1050);
    EXPECT_EQ(b.goYet(), 1);
}

TEST_F(actors, AShipStartsAtRestWithThreeSlotsAndShipInitKeepsTheRunsFigures) {
    dev.setClock(300);
    shipCls s;
    EXPECT_EQ(s.Ch, 'S');
    EXPECT_EQ(s.lives, 3);
    EXPECT_EQ(s.score, 0);
    EXPECT_EQ(s.MaxBullets, 3);
    EXPECT_EQ(s.invCount, 20);
    EXPECT_EQ(s.time, 300);
    EXPECT_EQ(s.bullets[2].Ch, '.');
    EXPECT_EQ(s.bullets[2].delayFract, 0.5f);

    // Each figure is moved off its starting value, so that what shipInit resets and what it keeps
    // both show.
    s.score = 44;
    s.lives = 2;
    s.invCount = 0;
    s.numOfBullets = 1;
    s.addx = s.addxN = 1;
    s.addy = s.addyN = -1;
    dev.setClock(900);
    s.shipInit();
    EXPECT_EQ(s.score, 44);
    EXPECT_EQ(s.lives, 2);
    EXPECT_EQ(s.invCount, 20);
    EXPECT_EQ(s.numOfBullets, 0);
    EXPECT_EQ(s.addx, 0);
    EXPECT_EQ(s.addy, 0);
    EXPECT_EQ(s.addxN, 0);
    EXPECT_EQ(s.addyN, 0);
    EXPECT_EQ(s.time, 900);
}

// inFlight is also the index of the slot the next shot takes; a result of 0 means launched, 1
// refused.
struct firing {
    const char* name;
    int addx, addy;
    int inFlight;
    int result;
};

const firing firings[] = {
    {"a moving ship launches along its course", 0, -1, 0, 0},
    {"the last free slot", -1, 0, 2, 0},
    {"a resting ship launches nothing", 0, 0, 0, 1},
    {"every slot in use", 1, 0, 3, 1},
};

TEST_F(actors, FireUsesTheNextFreeSlotAndTheCurrentStep) {
    for (const firing& f : firings) {
        SCOPED_TRACE(f.name);
        shipCls s;
        s.x = 4;
        s.y = 6;
        s.addx = static_cast<std::int16_t>(f.addx);
        s.addy = static_cast<std::int16_t>(f.addy);
        // The requested step is not the one fired along.
        s.addxN = 1;
        s.addyN = 1;
        s.numOfBullets = static_cast<std::uint16_t>(f.inFlight);
        dev.setClock(1234);

        EXPECT_EQ(s.fire(), f.result);

        const bool launched = f.result == 0;
        EXPECT_EQ(s.numOfBullets, f.inFlight + (launched ? 1 : 0));
        if (launched) {
            const bulletCls& b = s.bullets[f.inFlight];
            EXPECT_EQ(b.x, 4);
            EXPECT_EQ(b.y, 6);
            EXPECT_EQ(b.addx, f.addx);
            EXPECT_EQ(b.addy, f.addy);
            EXPECT_EQ(b.time, 1234);
        }
        // Firing draws nothing.
        EXPECT_FALSE(dev.opened);
    }
}

TEST_F(actors, RemovingABulletMovesTheLaterOnesDownWithTheirOwnFlight) {
    shipCls s;
    // Every slot gets its own values, so a copy from the wrong slot shows.
    for (int k = 0; k < 3; ++k) {
        bulletCls& b = s.bullets[k];
        b.x = static_cast<std::int16_t>(10 + k);
        b.y = static_cast<std::int16_t>(20 + k);
        b.addx = static_cast<std::int16_t>(k - 1);
        b.addy = static_cast<std::int16_t>(1 - k);
        b.time = 100 * k;
    }
    // A slot keeps its own glyph and pace whatever moves into it.
    s.bullets[2].Ch = '*';
    s.bullets[2].delayFract = 9.0f;
    s.numOfBullets = 3;

    EXPECT_EQ(s.removeBullet(0), 0);
    ASSERT_EQ(s.numOfBullets, 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const bulletCls& b = s.bullets[k];
        // Slot k now holds the flight of former slot k + 1: slot 0 has x 11 and time 100.
        EXPECT_EQ(b.x, 11 + k);
        EXPECT_EQ(b.y, 21 + k);
        EXPECT_EQ(b.addx, k);
        EXPECT_EQ(b.addy, -k);
        EXPECT_EQ(b.time, 100 * (k + 1));
        EXPECT_EQ(b.Ch, '.');
        EXPECT_EQ(b.delayFract, 0.5f);
    }
    // The vacated slot is left as it was.
    EXPECT_EQ(s.bullets[2].x, 12);

    // Removing the last bullet in flight only lowers the count; nothing is moved down.
    EXPECT_EQ(s.removeBullet(1), 1);
    EXPECT_EQ(s.numOfBullets, 1);
    EXPECT_EQ(s.bullets[0].x, 11);
    EXPECT_EQ(s.bullets[1].x, 12);
}

TEST_F(actors, ANewOrRevivedAlienWaitsTwoSecondsBeforeItsFirstInterval) {
    dev.setClock(INT32_MAX - 1000);
    alienCls a;
    EXPECT_EQ(a.Ch, 'A');
    EXPECT_EQ(a.killed, 0);
    EXPECT_EQ(a.time, console::clockAdd(INT32_MAX, 1000));
    a.killed = 1;
    dev.setClock(50);
    a.alienInit();
    EXPECT_EQ(a.killed, 0);
    EXPECT_EQ(a.time, 2050);
    // The stamp lies two seconds ahead at 2050, and the alien's 200 ms interval runs from there,
    // making 2250 the first due reading.
    dev.setClock(2249);
    EXPECT_EQ(a.goYet(), 0);
    dev.setClock(2250);
    EXPECT_EQ(a.goYet(), 1);
}

} // namespace

namespace {

// Paces a game never uses too, so that the float rounding of the limit shows:
// past 2^24 ms a float no longer holds every whole number of milliseconds.
const float fractions[] = {0.5f, 1.0f, 2.0f, 0.1f, 1.0f / 3.0f, 0.7f, 0.01f, 12.34f, 335544.32f};
const std::int32_t starts[] = {0, 1000, -5000, INT32_MAX - 20, INT32_MIN + 3};

TEST_F(actors, DueAtIsTheFirstReadingAtWhichGoYetFindsTheActorDue) {
    for (const float fraction : fractions) {
        for (const std::int32_t start : starts) {
            SCOPED_TRACE(std::to_string(fraction) + " from " + std::to_string(start));
            beingCls b;
            b.delayFract = fraction;
            b.time = start;
            const std::int32_t due = b.dueAt();
            dev.setClock(console::clockAdd(due, -1));
            // This refusal leaves the stamp unchanged, so the same actor can be asked again one
            // millisecond later.
            EXPECT_EQ(b.goYet(), 0) << "a rest to dueAt would end after the move fell due";
            dev.setClock(due);
            EXPECT_EQ(b.goYet(), 1) << "a rest to dueAt would end before the move falls due";
        }
    }
}

} // namespace
