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

// The clock reading a wait rests until: its bound, a whole number of
// milliseconds after start, as the clock shows it.
std::int32_t readingAt(std::int32_t start, double bound) {
    return console::clockAdd(start, static_cast<std::int32_t>(bound - start));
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
        console::rest(readingAt(start, bound));
    }
}

void delay(std::uint16_t ms) {
    const std::int32_t start = console::clock();
    const double bound = afterMilliseconds(start, ms);
    while (readingSince(start) < bound) {
        console::restWithoutKeys(readingAt(start, bound));
    }
}

} // namespace timed
