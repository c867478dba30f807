#include "console/console.h"
#include "console/virtual_device.h"
#include "game/delay.h"

#include <gtest/gtest.h>

namespace {

class DelayTest : public ::testing::Test {
  protected:
    void SetUp() override { dev.install(); }
    // One millisecond per reading, so a wait ends at the first reading at or past its bound.
    console::virtualDevice dev{1};
};

TEST_F(DelayTest, SleepReturnsAWaitingKeyAtOnceAndConsumesIt) {
    dev.scriptKeys(0, "xy");
    EXPECT_EQ(timed::sleep(1), 'x');
    EXPECT_LT(console::clock(), 10);
    EXPECT_EQ(console::getch(), 'y');
}

TEST_F(DelayTest, SleepWithoutKeysEndsAtTheFirstReadingPastItsBound) {
    dev.setClock(250);
    EXPECT_EQ(timed::sleep(1), 0);
    // start was read at 250; the reading that ended the wait was 1250.
    EXPECT_EQ(console::clock(), 1251);
}

TEST_F(DelayTest, SleepZeroLeavesQueuedKeysInPlace) {
    dev.scriptKey(0, 'k');
    ASSERT_EQ(console::kbhit(), 1);
    EXPECT_EQ(timed::sleep(0), 0);
    EXPECT_EQ(console::getch(), 'k');
}

TEST_F(DelayTest, SleepTestsTheTimeBeforeTheKeys) {
    // Each key test takes a whole second here: the key typed during it is
    // waiting when the time runs out, and stays for the next reader.
    dev.stepPerRead = 0;
    dev.onPump = [&] { dev.advance(1000); };
    dev.scriptKey(500, 'k');
    EXPECT_EQ(timed::sleep(1), 0);
    dev.onPump = nullptr;
    EXPECT_EQ(console::getch(), 'k');
}

TEST_F(DelayTest, DelayWaitsItsMillisecondsAndNeverReadsTheKeyboard) {
    int pumps = 0;
    dev.onPump = [&] { ++pumps; };
    dev.scriptKey(10, 'q');
    timed::delay(1000);
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(console::clock(), 1001);
    // The key typed during the wait is still there for the sleep that follows.
    EXPECT_EQ(timed::sleep(1), 'q');
}

TEST_F(DelayTest, DelayZeroReturnsAtOnce) {
    timed::delay(0);
    // One reading for the start, one that ends the wait.
    EXPECT_EQ(console::clock(), 2);
}

TEST_F(DelayTest, LongestWaitsStayExact) {
    dev.setClock(2'000'000'000);
    dev.stepPerRead = 1000;
    EXPECT_EQ(timed::sleep(65535), 0);
    EXPECT_EQ(console::clock(), 2'000'000'000 + 65'535'000 + 1000);
    dev.stepPerRead = 1;
    dev.setClock(0);
    timed::delay(65535);
    EXPECT_EQ(console::clock(), 65536);
}

} // namespace
