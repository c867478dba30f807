#include "delay.h"

#include "console.h"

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

} // namespace

char sleep(std::uint16_t dur) {
    const std::int32_t start = console::clock();
    const double bound = afterSeconds(start, dur);
    for (;;) {
        if (!(console::clock() < bound)) {
            return 0;
        }
        if (console::kbhit()) {
            return static_cast<char>(console::getch());
        }
    }
}

void delay(std::uint16_t ms) {
    const std::int32_t start = console::clock();
    const double bound = afterMilliseconds(start, ms);
    while (console::clock() < bound) {
    }
}

} // namespace timed
