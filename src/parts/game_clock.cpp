/*
 * Derives the game's time from a steady clock by subtracting the time spent in holds. Holds are
 * counted, so only the outermost hold and its release measure a pause; in between, the reading
 * stays where it began.
 */
#include "parts/game_clock.h"

#include "console/clock_math.h"

#include <chrono>

namespace parts {
namespace {

// The clock counts from here, before main runs.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

constexpr std::int64_t NS_PER_MS = 1'000'000;

std::int64_t nanosecondsSinceStart() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now() - programStart).count();
}

std::int64_t sinceStart() {
    return nanosecondsSinceStart() / NS_PER_MS;
}

} // namespace

std::int32_t gameClock::readingAt(std::int64_t ms) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms - heldTotal));
}

std::int32_t gameClock::reading() const {
    return readingAt(holds > 0 ? holdStart : sinceStart());
}

std::int32_t gameClock::keyTime() const {
    return static_cast<std::int32_t>(sinceStart());
}

void gameClock::hold() {
    if (holds++ == 0) {
        holdStart = sinceStart();
    }
}

void gameClock::release() {
    if (--holds == 0) {
        // A hold from 1000 to 1400 ms adds 400, so the reading resumes at 1000.
        heldTotal += sinceStart() - holdStart;
    }
}

std::optional<std::int64_t> gameClock::untilReading(std::int32_t until) const {
    if (holds > 0) {
        return std::nullopt;
    }
    // One sample serves both sums: at 5,300,000 ns with 2 ms left, the wait is 7,000,000 -
    // 5,300,000 = 1,700,000 ns.
    const std::int64_t now = nanosecondsSinceStart();
    const std::int32_t left = console::clockSince(until, readingAt(now / NS_PER_MS));
    if (left <= 0) {
        return 0;
    }
    // The clock reads `until` from the start of that millisecond on.
    return (now / NS_PER_MS + left) * NS_PER_MS - now;
}

} // namespace parts
