// Scripted games, played through the probe in a process of their own: on a
// pseudo-terminal through the real terminal device, its other end read all
// the time as a terminal emulator would, or on the virtual console on the
// real clock. The player sets a new course every 600 ms round the compass,
// with shots in between, one key every 150 ms, and Escape when the play time
// is up.
#pragma once

#include "bench/report.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

namespace bench {

struct keyPress {
    std::int64_t atMs;
    char code;
};

// The player's keys until untilMs.
std::vector<keyPress> script(std::int64_t untilMs);

enum class where { terminal, virtualConsole };

// Games one after another, from the stages in `dir`, until their play adds up
// to the time asked for; detailed: the probe follows the actors and the picture.
struct totals {
    report r;
    int games = 0;
    // Each key's time from its byte written to the terminal to its key in the queue.
    std::vector<double> keyUs;
    std::int64_t keysLate = 0;
};
totals playFor(double seconds, where on, bool detailed, const std::filesystem::path& dir);

} // namespace bench
