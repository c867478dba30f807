// A device that hands everything on to the real one and watches the game at
// every key test: how late each actor moved, what the pass drew and what of
// it reached the terminal, the heap and the CPU. The game itself runs
// unchanged; the probe only looks. The calendar it reports is fixed, so every
// run starts from the same placement; the clock and the keys are the inner
// device's.
#pragma once

#include "bench/actor_moves.h"
#include "bench/counted_calls.h"
#include "bench/report.h"
#include "console/console.h"
#include "game/game.h"

#include <cstdint>
#include <ctime>

#include <sys/resource.h>

namespace bench {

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
    [[noreturn]] void exit(int status, const console::ending& how) override;

    report result;

  private:
    void startPlay(std::int64_t now);
    void countPass(std::int64_t now, std::int64_t callsInKbhit);
    void countDrawing(const callCounts& pass, bool newStage);
    void followActors();
    // Keeps the cells whose glyph differs from the last pass's picture, and
    // what the terminal was sent for them; true if any did.
    bool keepChanges(const console::viewModel& view, bool counted, std::int64_t bytesSent);
    // The changed-cells writer over every pass kept.
    void workOutBound();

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
    callCounts atFirstPass;
    callCounts atLastPass;

    std::uint16_t stage = 0;
    actorMoves actors;
    // The picture of the last pass, by byte.
    unsigned char shown[console::VIEW_ROWS][console::VIEW_COLS];
};

// The probe the wrappers report to; none outside a scripted game.
extern probeDevice* active;

} // namespace bench
