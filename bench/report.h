// What a scripted game measures inside its own process over its play: the
// passes, the actors' lateness, the terminal output, the keys and the rests.
// The game's process writes it to a file at its end, byte for byte, for the
// process that typed its keys.
#pragma once

#include "bench/actor_moves.h"
#include "bench/counted_calls.h"
#include "bench/tally.h"

#include <cstdint>

namespace bench {

// Lateness of moves in whole milliseconds of the game clock.
struct lateness {
    static constexpr int BINS = 1024;
    std::int64_t moves = 0;
    std::int64_t sum = 0;
    std::int32_t max = 0;
    std::uint32_t bins[BINS] = {};

    void add(std::int32_t late);
    void merge(const lateness& o);
    // The smallest lateness that at least fraction p of the moves do not exceed.
    std::int32_t percentile(double p) const;
    double mean() const {
        return moves ? static_cast<double>(sum) / static_cast<double>(moves) : 0;
    }
};

// Counted over the passes of play: the key tests after the first, which ends the set-up.
enum class played {
    passes,
    playNs,     // from the first key test to the last
    kbhitCalls, // read() and poll() calls made inside kbhit
    // Heap use in passes that set up no new stage, and in those that did.
    passesAllocating,
    allocsInPasses,
    stageChanges,
    stageChangeBytes,
    // Passes by what they drew and how many write() calls took it to the terminal.
    changedPasses,
    changedOneWrite,
    changedMoreWrites,
    changedNoWrite,
    unchangedWithWrite,
    bellPasses,
    bellPassWrites,
    // The changed-cells writer's bytes, and the passes in which the terminal got fewer.
    lowerBytes,
    passesUnderBound,
    // The process's CPU time and context switches.
    cpuNs,
    voluntarySwitches,
    involuntarySwitches,
    COUNT
};

struct report {
    static constexpr int MOST_KEYS = 2048;

    tally<played> count;
    // The calls made from the first key test of play to the last.
    callCounts calls;
    std::int64_t mostCallsPerKbhit = 0;
    lateness late[KINDS];
    // False when the changes of some pass could not be kept, so that no lower bound is known.
    bool boundKnown = true;

    // When each key reached the queue, and whether that was in a later key
    // test than the one that read its byte (as a lone Escape must be).
    std::int32_t keys = 0;
    std::int64_t keyNs[MOST_KEYS] = {};
    bool keyLate[MOST_KEYS] = {};

    std::int32_t status = 0;
    std::int64_t peakRssKb = 0;

    // Another game's figures taken in with these; keys are paired game by game instead.
    void add(const report& o);
};

} // namespace bench
