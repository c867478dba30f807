#include "bench/probe_device.h"

#include "bench/cursor_moves.h"
#include "bench/mono_clock.h"
#include "parts/glyphs.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace bench {

probeDevice* active = nullptr;

namespace {

using console::VIEW_COLS;
using console::VIEW_ROWS;

// The cells each pass changed, kept for the changed-cells writer, which runs
// once play is over so that its search takes nothing from the game's time.
struct changedCell {
    // One 16-bit number holds the cell's place, so rows times columns must not exceed 65536.
    std::uint16_t at; // row * VIEW_COLS + col, from 0
    unsigned char b;
};
struct keptPass {
    // The pass owns the run of cells entries that starts here; bytesSent is what was really
    // written in it.
    std::int32_t first;
    std::int32_t cells;
    std::int64_t bytesSent;
    bool bell;
    // The set-up's picture is kept for where it leaves the screen, not counted.
    bool counted;
};
// Fixed arrays, so logging a pass asks nothing of the heap whose use is being counted. They hold
// 262144 cells and 65536 passes.
constexpr int MOST_CELLS = 1 << 18;
constexpr int MOST_PASSES = 1 << 16;
changedCell cells[MOST_CELLS];
keptPass passes[MOST_PASSES];
int numCells = 0;
int numPasses = 0;
bool overflowed = false;

// Different bytes can share a glyph, and swapping one for the other needs nothing sent.
bool looksTheSame(unsigned char a, unsigned char b) {
    return a == b || parts::glyphUtf8(a) == parts::glyphUtf8(b);
}

std::int64_t ns(const timeval& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_usec * 1000;
}

} // namespace

probeDevice::probeDevice(console::device& inner, bool detailed, std::time_t seed)
    : inner(inner), detailed(detailed), seed(seed) {
    // The kept picture starts as blanks, so the set-up's log holds only what differs from an empty
    // screen.
    std::memset(shown, ' ', sizeof shown);
}

void probeDevice::watch(const gameCls* g, int reportFd) {
    game = g;
    fd = reportFd;
    active = this;
}

void probeDevice::pump(console::keyQueue& keys) {
    const int before = keys.size();
    const std::int64_t bytesBefore = calls[call::readBytes];
    inner.pump(keys);
    // Keys typed over the end screen wait out its delay, as they should; they are no key-test
    // figure.
    if (game == nullptr || game->s.lives == 0 || keys.size() <= before) {
        return;
    }
    const std::int64_t now = monoNs();
    // No byte was read during this pump, so the key comes from bytes read in an earlier one.
    const bool late = calls[call::readBytes] == bytesBefore;
    for (int k = before; k < keys.size() && result.keys < report::MOST_KEYS; ++k) {
        result.keyLate[result.keys] = late;
        result.keyNs[result.keys++] = now;
    }
}

void probeDevice::endPass(std::int64_t callsInKbhit) {
    if (game == nullptr || ended) {
        return;
    }
    // With no lives left the end screen is up; play is over.
    if (game->s.lives == 0) {
        ended = true;
        return;
    }
    const std::int64_t now = monoNs();
    if (firstNs == 0) {
        startPlay(now);
    } else {
        countPass(now, callsInKbhit);
    }
    // Replaced only now, because countPass still compares with the old stage and counts.
    stage = game->scrn.stage;
    presented = rang = false;
    atLastPass = calls;
}

// The first key test ends the set-up: from here on is play.
void probeDevice::startPlay(std::int64_t now) {
    firstNs = now;
    if (detailed) {
        keepChanges(console::view(), false, 0);
    }
    actors.snapshot(*game);
    atFirstPass = calls;
    getrusage(RUSAGE_SELF, &firstUsage);
}

void probeDevice::countPass(std::int64_t now, std::int64_t callsInKbhit) {
    tally<played>& n = result.count;
    ++n[played::passes];
    n[played::playNs] = now - firstNs;
    // Taken from the start of play each time and overwritten, unlike the kbhit figures, which are
    // added up pass by pass.
    result.calls = calls - atFirstPass;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    n[played::cpuNs] =
        ns(usage.ru_utime) + ns(usage.ru_stime) - ns(firstUsage.ru_utime) - ns(firstUsage.ru_stime);
    n[played::voluntarySwitches] = usage.ru_nvcsw - firstUsage.ru_nvcsw;
    n[played::involuntarySwitches] = usage.ru_nivcsw - firstUsage.ru_nivcsw;
    n[played::kbhitCalls] += callsInKbhit;
    result.mostCallsPerKbhit = std::max(result.mostCallsPerKbhit, callsInKbhit);

    const callCounts pass = calls - atLastPass;
    const bool newStage = game->scrn.stage != stage;
    if (newStage) {
        if (stage != 0) {
            ++n[played::stageChanges];
            n[played::stageChangeBytes] += pass[call::allocBytes];
        }
    } else if (pass[call::allocs] > 0) {
        ++n[played::passesAllocating];
        n[played::allocsInPasses] += pass[call::allocs];
    }
    if (detailed) {
        countDrawing(pass, newStage);
    }
}

void probeDevice::countDrawing(const callCounts& pass, bool newStage) {
    tally<played>& n = result.count;
    const std::int64_t writes = pass[call::writes];
    const bool changed = presented && keepChanges(console::view(), true, pass[call::writeBytes]);
    if (rang) {
        ++n[played::bellPasses];
        n[played::bellPassWrites] += writes;
    } else if (changed) {
        ++n[played::changedPasses];
        ++n[writes == 1   ? played::changedOneWrite
            : writes == 0 ? played::changedNoWrite
                          : played::changedMoreWrites];
    } else if (writes > 0) {
        ++n[played::unchangedWithWrite];
    }
    if (newStage) {
        actors.snapshot(*game);
    } else {
        followActors();
    }
}

void probeDevice::followActors() {
    for (const move& m : actors.follow(*game)) {
        result.late[m.k].add(m.late);
    }
}

bool probeDevice::keepChanges(const console::viewModel& view, bool counted,
                              std::int64_t bytesSent) {
    // A full pass log returns before shown is touched. A full cell log still updates shown but
    // drops the cells. Either way overflowed marks the bound as unknown.
    if (numPasses == MOST_PASSES) {
        overflowed = true;
        return false;
    }
    const int first = numCells;
    for (int r = 0; r < VIEW_ROWS; ++r) {
        for (int c = 0; c < VIEW_COLS; ++c) {
            const unsigned char b = view.cell(c, r);
            if (looksTheSame(b, shown[r][c])) {
                continue;
            }
            shown[r][c] = b;
            if (numCells == MOST_CELLS) {
                overflowed = true;
                continue;
            }
            cells[numCells++] = {static_cast<std::uint16_t>(r * VIEW_COLS + c), b};
        }
    }
    const bool changed = numCells > first;
    // A pass with a bell is kept even without changed cells, because the bell costs a byte too.
    if (changed || rang) {
        passes[numPasses++] = {first, numCells - first, bytesSent, rang, counted};
    }
    return changed;
}

void probeDevice::workOutBound() {
    if (!detailed) {
        return;
    }
    result.boundKnown = !overflowed;
    std::array<int, 256> glyphBytes{};
    for (int b = 0; b < 256; ++b) {
        glyphBytes[static_cast<std::size_t>(b)] =
            static_cast<int>(parts::glyphUtf8(static_cast<unsigned char>(b)).size());
    }
    changedCellsWriter writer(VIEW_ROWS, VIEW_COLS, glyphBytes);
    // The passes must be replayed in order and none left out, as the same writer serves them all
    // and each starts where the one before ended.
    for (int p = 0; p < numPasses; ++p) {
        const keptPass& pass = passes[p];
        std::int64_t bytes = pass.bell ? 1 : 0;
        for (int i = pass.first; i < pass.first + pass.cells; ++i) {
            // Splits the place into row and column, both from 1. If VIEW_COLS were 80, 165 would
            // give row 3 and column 6.
            bytes +=
                writer.send(cells[i].at / VIEW_COLS + 1, cells[i].at % VIEW_COLS + 1, cells[i].b);
        }
        if (pass.counted) {
            result.count[played::lowerBytes] += bytes;
            // Counts passes that sent less than the replay needed: 10 bytes sent against 12 adds
            // one, 12 against 12 adds none.
            result.count[played::passesUnderBound] += pass.bytesSent < bytes ? 1 : 0;
        }
    }
}

void probeDevice::exit(int status, const console::ending& how) {
    workOutBound();
    result.status = status;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.peakRssKb = usage.ru_maxrss;
    if (fd >= 0) {
        const char* p = reinterpret_cast<const char*>(&result);
        std::size_t left = sizeof result;
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    active = nullptr;
    inner.exit(status, how);
    std::abort();
}

} // namespace bench
