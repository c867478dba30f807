// The game's hot routines one call at a time: the corridor probe, one alien
// move, one cell from the console to terminal bytes, the key decoder and the
// pacing test.
#include "bench/benchmark_rows.h"
#include "console/console.h"
#include "console/virtual_device.h"
#include "game/being.h"
#include "game/game.h"
#include "game/screen.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"
#include "term/keys.h"
#include "term/screen_diff.h"
#include "term/terminal_device.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A scratch folder whose stage 1 is the bundled stage `n`, current while it lives.
class stageAsFirst {
  public:
    explicit stageAsFirst(int n) {
        fs::copy_file(fs::path(QUORVEX_SOURCE_DIR) / "stages" / support::stageName(n),
                      support::stageName(1));
        dev.install();
    }
    ~stageAsFirst() { console::useDevice(nullptr); }
    stageAsFirst(const stageAsFirst&) = delete;
    stageAsFirst& operator=(const stageAsFirst&) = delete;

  private:
    support::scratchFolder scratch{"micro"};
    console::virtualDevice dev;
};

std::vector<std::array<int, 2>> freeCells(const screenCls& scrn) {
    std::vector<std::array<int, 2>> cells;
    for (int y = 0; y < scrn.scRows; ++y) {
        for (int x = 0; x < scrn.scCols; ++x) {
            if (!scrn.onWall(x, y)) {
                cells.push_back({x, y});
            }
        }
    }
    return cells;
}

// From every free cell of the 23x79 maze in each of the four directions, in turn.
void DeadEnd23x79(benchmark::State& state) {
    stageAsFirst stage(9);
    const screenCls scrn;
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    std::vector<std::array<int, 4>> probes;
    for (const auto& c : freeCells(scrn)) {
        for (const auto& s : steps) {
            probes.push_back({c[0], c[1], s[0], s[1]});
        }
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = probes[i];
        benchmark::DoNotOptimize(scrn.DeadEnd(p[0], p[1], p[2], p[3]));
        i = i + 1 == probes.size() ? 0 : i + 1;
    }
}
BENCHMARK(DeadEnd23x79);

// Alien 0 makes one move from each free cell in turn, the ship where it was
// placed and invincible, so that nothing ends the stage.
void MoveAlien(benchmark::State& state) {
    stageAsFirst stage(static_cast<int>(state.range(0)));
    gameCls game(gameCls::setUpOnly);
    game.s.invCount = 60000;
    const auto cells = freeCells(game.scrn);
    std::size_t i = 0;
    for (auto _ : state) {
        game.aliens[0].x = static_cast<std::int16_t>(cells[i][0]);
        game.aliens[0].y = static_cast<std::int16_t>(cells[i][1]);
        game.moveAlien(0);
        i = i + 1 == cells.size() ? 0 : i + 1;
    }
}
BENCHMARK(MoveAlien)->Arg(1)->Arg(9)->ArgName("stage");

// A device that turns the view into terminal bytes as the terminal device
// does, and drops them where the terminal would write them.
class bytesOnly final : public console::device {
  public:
    void open() override {}
    std::int32_t clock() override { return 0; }
    std::time_t calendar() override { return 0; }
    void pump(console::keyQueue&) override {}
    void rest(std::optional<std::int32_t>, console::restEnd) override {}
    void present(const console::viewModel& view) override {
        screen.draw(view, console::VIEW_ROWS);
        bytes += out.pending().size();
        out.discard();
    }
    void bell() override {}
    [[noreturn]] void exit(int, const console::ending&) override { std::abort(); }

    term::outBuffer out;
    term::screenDiff screen{out};
    std::size_t bytes = 0;
};

// One cell written by the game, as an actor's show() writes it.
void ConsoleCellModel(benchmark::State& state) {
    console::virtualDevice dev;
    dev.install();
    int n = 0;
    for (auto _ : state) {
        console::gotoxy(10 + (n & 7), 5);
        console::putchar((n & 8) ? 'S' : ' ');
        ++n;
    }
    console::useDevice(nullptr);
}
BENCHMARK(ConsoleCellModel);

// The same, and handed on at the next key test until its bytes are ready to write.
void ConsoleCellToBytes(benchmark::State& state) {
    bytesOnly dev;
    console::useDevice(&dev);
    console::reset();
    int n = 0;
    for (auto _ : state) {
        console::gotoxy(10 + (n & 7), 5);
        console::putchar((n & 8) ? 'S' : ' ');
        benchmark::DoNotOptimize(console::kbhit());
        ++n;
    }
    state.counters["bytes/cell"] =
        benchmark::Counter(static_cast<double>(dev.bytes), benchmark::Counter::kAvgIterations);
    console::useDevice(nullptr);
}
BENCHMARK(ConsoleCellToBytes);

// Letters, digits and a space, a cursor key's sequence and a UTF-8 character.
void KeyDecoderPerByte(benchmark::State& state) {
    const std::string bytes = "wasd 8462\x1b[A\xc3\xa9q\x1bOBx";
    term::keyDecoder decoder;
    console::keyQueue keys;
    std::size_t i = 0;
    for (auto _ : state) {
        decoder.feed(static_cast<unsigned char>(bytes[i]), 0, keys);
        if (keys.full()) {
            keys.clear();
        }
        i = i + 1 == bytes.size() ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(keys.size());
}
BENCHMARK(KeyDecoderPerByte);

// On the terminal device's clock: an actor not due (the common case), and one due every call.
void GoYet(benchmark::State& state) {
    const bool due = state.range(0) != 0;
    static term::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
    console::useDevice(&terminal);
    console::reset();
    beingCls b{};
    b.delayFract = 1.0f;
    b.time = console::clock();
    for (auto _ : state) {
        if (due) {
            b.time = console::clockAdd(b.time, -1000);
        }
        benchmark::DoNotOptimize(b.goYet());
    }
    console::useDevice(nullptr);
}
BENCHMARK(GoYet)->Arg(0)->Arg(1)->ArgName("due");

} // namespace

int main(int argc, char** argv) {
    using bench::figure;
    return bench::runAsFigures(argc, argv,
                               {{"DeadEnd23x79", figure::deadEnd},
                                {"MoveAlien/stage:1", figure::moveAlienStage1},
                                {"MoveAlien/stage:9", figure::moveAlienLargest},
                                {"ConsoleCellModel", figure::cellIntoConsole},
                                {"ConsoleCellToBytes", figure::cellToBytes},
                                {"KeyDecoderPerByte", figure::keyDecoder},
                                {"GoYet/due:0", figure::goYetNotDue},
                                {"GoYet/due:1", figure::goYetDue}});
}
