// The game's clock: milliseconds since the program started, standing still
// while anything holds it (a stop, a terminal too small for the maze), so
// that nothing moves while the player cannot see it. Keys are timed on a
// clock that never stands still, so that Escape works while it is held.
#pragma once

#include <cstdint>
#include <optional>

namespace parts {

class gameClock {
  public:
    std::int32_t reading() const;
    std::int32_t keyTime() const;
    // Holds nest: the clock goes on once every hold is released.
    void hold();
    void release();
    // Nanoseconds of real time until the clock reads `until`; none while it
    // is held, 0 when it has got there.
    std::optional<std::int64_t> untilReading(std::int32_t until) const;

  private:
    std::int32_t readingAt(std::int64_t ms) const;

    int holds = 0;
    std::int64_t holdStart = 0;
    std::int64_t heldTotal = 0;
};

} // namespace parts
