// The two timed waits of the end screen, wherever the clock stands when they
// start: each ends at the first clock reading equal to or past its bound,
// start + the milliseconds, never a millisecond sooner or later.
#include "console/clock_math.h"
#include "console/virtual_device.h"
#include "game/delay.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// A clock that moves only while the wait rests, and stops a wait that would
// never end instead of hanging the test.
class guardedDevice final : public console::virtualDevice {
  public:
    guardedDevice() : virtualDevice(0) {}
    std::int32_t clock() override {
        if (++readings > MOST_READINGS) {
            throw console::runawayGame{"the wait never ends"};
        }
        return virtualDevice::clock();
    }
    static constexpr long MOST_READINGS = 100'000;
    long readings = 0;
};

class waits : public ::testing::Test {
  protected:
    void SetUp() override { dev.install(); }
    void TearDown() override { console::useDevice(nullptr); }
    guardedDevice dev;
};

struct waitCase {
    const char* name;
    std::int32_t start;
};

// Where a float would have rounded the bound, and across the clock's wrap.
const waitCase starts[] = {
    {"at the start", 0},
    {"a few hours in", 16'777'217},
    {"weeks in", 2'000'000'001},
    {"across the wrap", INT32_MAX - 500},
};

TEST_F(waits, EachWaitEndsAtTheFirstReadingAtOrPastItsBound) {
    struct wait {
        const char* name;
        bool sleeps;
        std::uint16_t amount; // seconds for sleep, milliseconds for delay
        std::int32_t ms;
    };
    const wait kinds[] = {
        {"sleep(1)", true, 1, 1000},
        {"sleep(0)", true, 0, 0},
        {"sleep(3)", true, 3, 3000},
        {"delay(1000)", false, 1000, 1000},
        {"delay(1)", false, 1, 1},
        {"delay(0)", false, 0, 0},
        {"delay(65535)", false, 65535, 65535},
    };
    for (const waitCase& s : starts) {
        for (const wait& w : kinds) {
            // Resting to the deadline at once, or a millisecond at a time as
            // a loop that never rests sees the clock go by.
            for (const bool poll : {false, true}) {
                SCOPED_TRACE(std::string(w.name) + " " + s.name + (poll ? ", polling" : ""));
                dev.install();
                dev.passesPerMs = poll ? 1 : 0;
                dev.readings = 0;
                dev.setClock(s.start);
                if (w.sleeps) {
                    EXPECT_EQ(timed::sleep(w.amount), 0);
                } else {
                    timed::delay(w.amount);
                }
                EXPECT_EQ(dev.clock(), console::clockAdd(s.start, w.ms));
            }
        }
    }
}

TEST_F(waits, AKeyEndsASleepAtOnceButNotADelay) {
    for (const waitCase& s : starts) {
        SCOPED_TRACE(s.name);
        dev.install();
        dev.readings = 0;
        dev.setClock(s.start);
        dev.scriptKey(console::clockAdd(s.start, 300), 'k');
        EXPECT_EQ(timed::sleep(1), 'k');
        EXPECT_EQ(dev.clock(), console::clockAdd(s.start, 300));

        // Typed during the delay, the key neither ends it nor keeps it from resting.
        dev.scriptKey(console::clockAdd(s.start, 310), 'q');
        dev.rests = 0;
        timed::delay(1000);
        EXPECT_EQ(dev.clock(), console::clockAdd(s.start, 1300));
        EXPECT_LE(dev.rests, 3);
        EXPECT_EQ(timed::sleep(1), 'q');
        EXPECT_EQ(dev.clock(), console::clockAdd(s.start, 1300));
    }
}

} // namespace
