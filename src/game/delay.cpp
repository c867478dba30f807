#include "game/delay.h"

#include "console/clock_math.h"
#include "console/console.h"

namespace timed {
namespace {

constexpr float TICKS_PER_SECOND = 1000.0f;

// Bounds are formed in double so that they stay exact whatever the clock shows.
double afterSeconds(std::int32_t start, std::uint16_t dur) {
    return start + dur * static_cast<double>(TICKS_PER_SECOND);
}

double afterMilliseconds(std::int32_t start, std::uint16_t ms) {
    return start + ms * static_cast<double>(TICKS_PER_SECOND) / TICKS_PER_SECOND;
}

// The clock as counted on from start, so that a wait that runs across the
// clock's wrap still ends.
double readingSince(std::int32_t start) {
    return start + static_cast<double>(console::clockSince(console::clock(), start));
}

} // namespace

char sleep(std::uint16_t dur) {
    const std::int32_t start = console::clock();
    const double bound = afterSeconds(start, dur);
    for (;;) {
        if (!(readingSince(start) < bound)) {
            return 0;
        }
        if (console::kbhit()) {
            return static_cast<char>(console::getch());
        }
        console::rest(console::clockAdd(start, dur * 1000));
    }
}

void delay(std::uint16_t ms) {
    const std::int32_t start = console::clock();
    const double bound = afterMilliseconds(start, ms);
    while (readingSince(start) < bound) {
        console::restWithoutKeys(console::clockAdd(start, ms));
    }
}

} // namespace timed
