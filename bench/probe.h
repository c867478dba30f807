// What a scripted game measures from inside its own process: the system calls
// and console writes it makes (counted by the linker's wrapping of them), its
// heap use, and, at every key test, how late each actor moved and what reached
// the terminal. The game itself runs unchanged; the probe only looks.
#pragma once

#include "console/console.h"
#include "game/game.h"

#include <cstdint>
#include <ctime>

#include <sys/resource.h>

namespace bench {

// Counted in this process since it started.
struct callCounts {
    std::int64_t reads = 0; // read() on standard input
    std::int64_t readBytes = 0;
    std::int64_t polls = 0;
    // ppoll() calls: the rests between passes, and the time spent in them.
    std::int64_t rests = 0;
    std::int64_t restNs = 0;
    std::int64_t writes = 0; // write() on standard output
    std::int64_t writeBytes = 0;
    std::int64_t allocs = 0; // malloc, calloc and realloc, operator new included
    std::int64_t allocBytes = 0;
    // Every console write, and what a writer that sends a cursor move and the
    // glyphs for each one would send.
    std::int64_t naiveWrites = 0;
    std::int64_t naiveBytes = 0;
};
extern callCounts calls;

std::int64_t monoNs();

// Lateness of moves in whole milliseconds of the game clock.
struct lateness {
    static constexpr int BINS = 1024;
    std::int64_t moves = 0;
    std::int64_t sum = 0;
    std::int32_t max = 0;
    std::int32_t min = 0;
    std::uint32_t bins[BINS] = {};

    void add(std::int32_t late);
    void merge(const lateness& o);
    // The smallest lateness that at least fraction p of the moves do not exceed.
    std::int32_t percentile(double p) const;
    double mean() const { return moves ? static_cast<double>(sum) / moves : 0.0; }
};

enum kind { SHIP, BULLET, ALIEN, KINDS };

struct report {
    static constexpr int MOST_KEYS = 2048;

    // Key tests between the first and the last one of play, and the time between them.
    std::int64_t passes = 0;
    std::int64_t playNs = 0;
    // read() and poll() calls made inside kbhit, and the most in any one of them.
    std::int64_t kbhitCalls = 0;
    std::int64_t mostCallsPerKbhit = 0;
    // Heap use in passes that set up no new stage, and in those that did.
    std::int64_t passesAllocating = 0;
    std::int64_t allocsInPasses = 0;
    std::int64_t stageChanges = 0;
    std::int64_t stageChangeBytes = 0;

    lateness late[KINDS];

    // Terminal output over the same passes.
    std::int64_t writes = 0;
    std::int64_t writeBytes = 0;
    std::int64_t changedPasses = 0;
    std::int64_t changedOneWrite = 0;
    std::int64_t changedMoreWrites = 0;
    std::int64_t changedNoWrite = 0;
    std::int64_t unchangedWithWrite = 0;
    std::int64_t bellPasses = 0;
    std::int64_t bellPassWrites = 0;
    std::int64_t naiveWrites = 0;
    std::int64_t naiveBytes = 0;
    std::int64_t lowerBytes = 0;

    // When each key reached the queue, and whether that was in a later key
    // test than the one that read its byte (as a lone Escape must be).
    std::int32_t keys = 0;
    std::int64_t keyNs[MOST_KEYS] = {};
    bool keyLate[MOST_KEYS] = {};

    // Rests over the same passes: calls, time spent in them, and the CPU time
    // and context switches of the process.
    std::int64_t rests = 0;
    std::int64_t restNs = 0;
    std::int64_t cpuNs = 0;
    std::int64_t voluntarySwitches = 0;
    std::int64_t involuntarySwitches = 0;

    std::int32_t status = 0;
    std::int64_t peakRssKb = 0;
};

// A device that hands everything on to the real one and watches the game at
// every key test. The calendar it reports is fixed, so every run starts from
// the same placement; the clock and the keys are the inner device's.
class probeDevice final : public console::device {
  public:
    // detailed: also follow the actors and the picture, which costs a little per pass.
    probeDevice(console::device& inner, bool detailed, std::time_t seed);

    // Start watching once the game object is set up; report to fd at exit when fd >= 0.
    void watch(const gameCls* game, int fd);
    // Called by the kbhit wrapper after each key test.
    void endPass(std::int64_t callsInKbhit);

    void open() override { inner.open(); }
    std::int32_t clock() override { return inner.clock(); }
    std::time_t calendar() override { return seed; }
    void pump(console::keyQueue& keys) override;
    void rest(std::optional<std::int32_t> until, console::restEnd end) override {
        inner.rest(until, end);
    }
    void present(const console::viewModel& view) override {
        presented = true;
        inner.present(view);
    }
    void bell() override {
        rang = true;
        inner.bell();
    }
    [[noreturn]] void exit(int status) override;

    report result;

  private:
    struct bulletSeen {
        std::int16_t x, y, addx, addy;
        std::int32_t time;
    };
    static constexpr int MOST_ACTORS = 256;

    void followActors();
    void snapshotActors();
    // Bytes that sending only the changed cells would take; updates the picture kept.
    std::int64_t sendChanges(const console::viewModel& view, bool& changed);

    console::device& inner;
    const bool detailed;
    const std::time_t seed;
    const gameCls* game = nullptr;
    int fd = -1;
    bool ended = false;
    bool presented = false;
    bool rang = false;
    std::int64_t firstNs = 0;
    rusage firstUsage{};
    callCounts atLastPass;

    std::uint16_t stage = 0;
    std::int32_t shipTime = 0;
    int numAliens = 0;
    std::int32_t alienTime[MOST_ACTORS] = {};
    int numBullets = 0;
    bulletSeen bullets[MOST_ACTORS] = {};
    // The picture a writer of changed cells only would have sent, and where
    // its cursor stands: col 0 when unknown (past the last column).
    unsigned char shown[console::VIEW_ROWS][console::VIEW_COLS] = {};
    int curCol = 0;
    int curRow = 0;
};

// The probe the wrappers report to; none outside a scripted game.
extern probeDevice* active;

} // namespace bench
