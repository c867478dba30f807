/*
 * Keeps one running tally of system calls, console writes and heap requests, and cuts it into
 * per-pass figures at the key tests. The wrappers and the malloc family at the end add to calls;
 * the kbhit wrapper then calls endPass on the active probe, which subtracts the copy it kept at
 * the last pass. watch has to come first, since endPass does nothing without a game, and the first
 * pass after it only records where play starts. exit writes the finished report to the descriptor
 * given to watch.
 */
#include "probe.h"

#include "parts/glyphs.h"
#include "term/screen_diff.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

// The initial values are constants, so this is ready before any constructor runs and a malloc
// during start-up can already count into it.
callCounts calls;
probeDevice* active = nullptr;

std::int64_t monoNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

namespace {

using term::moveCost::csi;
using term::moveCost::digits;
using term::moveCost::position;

int glyphBytes(unsigned char b) {
    return static_cast<int>(parts::glyphUtf8(b).size());
}

// What a naive writer sends for text written at the cursor: a full cursor
// position, then each byte's glyph (a bell as itself).
void countNaive(const char* text, std::size_t n) {
    // The fixed 4 are the ESC, [, ; and H of a cursor position. With a one-digit row and a
    // two-digit column, a one-byte glyph costs 4 + 1 + 2 + 1 = 8 bytes.
    std::int64_t bytes =
        4 + digits(console::view().cursorRow()) + digits(console::view().cursorCol());
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        bytes += b == '\a' ? 1 : glyphBytes(b);
    }
    ++calls.naiveWrites;
    calls.naiveBytes += bytes;
}

} // namespace

// The test for no moves lets the first value set both ends; without it, a run of only negative
// latenesses would leave max at 0.
void lateness::add(std::int32_t late) {
    if (moves == 0 || late > max) {
        max = late;
    }
    if (moves == 0 || late < min) {
        min = late;
    }
    ++moves;
    sum += late;
    // Values outside the bins go to the end ones: -3 counts in bin 0 and 1500 in bin 1023. sum,
    // min and max keep the true value.
    ++bins[late < 0 ? 0 : (late >= BINS ? BINS - 1 : late)];
}

void lateness::merge(const lateness& o) {
    // An empty side has 0 in max and min, which is no measurement and must not pull the other
    // side's extremes towards 0.
    if (o.moves == 0) {
        return;
    }
    max = moves == 0 ? o.max : std::max(max, o.max);
    min = moves == 0 ? o.min : std::min(min, o.min);
    moves += o.moves;
    sum += o.sum;
    for (int i = 0; i < BINS; ++i) {
        bins[i] += o.bins[i];
    }
}

// Walks up the bins until they hold the wanted share. For latenesses 0, 0, 3 and 9 with p = 0.75,
// want is 3; bin 0 brings seen to 2 and bin 3 brings it to 3, so the answer is 3. Early moves come
// out as 0, and no moves at all also give 0.
std::int32_t lateness::percentile(double p) const {
    const double want = p * static_cast<double>(moves);
    std::int64_t seen = 0;
    for (int i = 0; i < BINS; ++i) {
        seen += bins[i];
        if (static_cast<double>(seen) >= want) {
            return i;
        }
    }
    return BINS - 1;
}

probeDevice::probeDevice(console::device& inner, bool detailed, std::time_t seed)
    : inner(inner), detailed(detailed), seed(seed) {}

// Keeps the pointer without owning the game, which has to outlive the passes. Setting active is
// what lets the kbhit wrapper reach this probe.
void probeDevice::watch(const gameCls* g, int reportFd) {
    game = g;
    fd = reportFd;
    active = this;
}

void probeDevice::pump(console::keyQueue& keys) {
    const int before = keys.size();
    const std::int64_t bytesBefore = calls.readBytes;
    inner.pump(keys);
    // Keys typed over the end screen wait out its delay, as they should; they are no key-test
    // figure.
    if (game == nullptr || game->s.lives == 0 || keys.size() <= before) {
        return;
    }
    const std::int64_t now = monoNs();
    const bool late = calls.readBytes == bytesBefore;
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
        // The first pass ends the set-up: from here on is play, and what it drew is there already.
        firstNs = now;
        for (int r = 0; r < console::VIEW_ROWS; ++r) {
            for (int c = 0; c < console::VIEW_COLS; ++c) {
                shown[r][c] = console::view().cell(c, r);
            }
        }
        stage = game->scrn.stage;
        snapshotActors();
        presented = rang = false;
        atLastPass = calls;
        getrusage(RUSAGE_SELF, &firstUsage);
        return;
    }
    ++result.passes;
    // Set afresh from the start of play at each pass, not added up, so it ends as the time to the
    // last pass counted. The CPU time and context switches below work the same way.
    result.playNs = now - firstNs;
    result.rests += calls.rests - atLastPass.rests;
    result.restNs += calls.restNs - atLastPass.restNs;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_usec * 1000;
    };
    result.cpuNs =
        ns(usage.ru_utime) + ns(usage.ru_stime) - ns(firstUsage.ru_utime) - ns(firstUsage.ru_stime);
    result.voluntarySwitches = usage.ru_nvcsw - firstUsage.ru_nvcsw;
    result.involuntarySwitches = usage.ru_nivcsw - firstUsage.ru_nivcsw;
    result.kbhitCalls += callsInKbhit;
    result.mostCallsPerKbhit = std::max(result.mostCallsPerKbhit, callsInKbhit);

    const bool newStage = game->scrn.stage != stage;
    const std::int64_t allocs = calls.allocs - atLastPass.allocs;
    if (newStage) {
        // A pass that leaves stage 0 counts neither as a stage change nor as a pass that
        // allocated.
        if (stage != 0) {
            ++result.stageChanges;
            result.stageChangeBytes += calls.allocBytes - atLastPass.allocBytes;
        }
    } else if (allocs > 0) {
        ++result.passesAllocating;
        result.allocsInPasses += allocs;
    }

    const std::int64_t writes = calls.writes - atLastPass.writes;
    result.writes += writes;
    result.writeBytes += calls.writeBytes - atLastPass.writeBytes;
    result.naiveWrites += calls.naiveWrites - atLastPass.naiveWrites;
    result.naiveBytes += calls.naiveBytes - atLastPass.naiveBytes;
    if (detailed) {
        bool changed = false;
        // Without a present the picture has not been handed on; shown is then left alone, so the
        // changes are counted at the next present.
        if (presented) {
            result.lowerBytes += sendChanges(console::view(), changed);
        }
        // A pass with a bell is counted apart even when cells changed, so the one-write and
        // no-write figures cover only passes without one.
        if (rang) {
            ++result.bellPasses;
            result.bellPassWrites += writes;
        } else if (changed) {
            ++result.changedPasses;
            if (writes == 1) {
                ++result.changedOneWrite;
            } else if (writes == 0) {
                ++result.changedNoWrite;
            } else {
                ++result.changedMoreWrites;
            }
        } else if (writes > 0) {
            ++result.unchangedWithWrite;
        }
        if (newStage) {
            snapshotActors();
        } else {
            followActors();
        }
    }
    stage = game->scrn.stage;
    presented = rang = false;
    atLastPass = calls;
}

void probeDevice::snapshotActors() {
    shipTime = game->s.time;
    numAliens = std::min<int>(game->NumOfAliens, MOST_ACTORS);
    for (int i = 0; i < numAliens; ++i) {
        alienTime[i] = game->aliens[i].time;
    }
    numBullets = std::min<int>(game->s.numOfBullets, MOST_ACTORS);
    for (int i = 0; i < numBullets; ++i) {
        const bulletCls& b = game->s.bullets[i];
        bullets[i] = {b.x, b.y, b.addx, b.addy, b.time};
    }
}

// An actor moved in this pass when its time changed; it was late by what the
// new time lies beyond the old one plus the interval.
void probeDevice::followActors() {
    // The interval is cut to a whole number. With an interval of 50, a time that goes from 1000 to
    // 1053 means the move was 3 late.
    const auto interval = [](const beingCls& a) {
        return static_cast<std::int32_t>(a.delayFract * DELAY_LEN);
    };
    if (game->s.time != shipTime) {
        result.late[SHIP].add(console::clockSince(game->s.time, shipTime) - interval(game->s));
    }
    for (int i = 0; i < numAliens; ++i) {
        const alienCls& a = game->aliens[i];
        if (a.time != alienTime[i]) {
            result.late[ALIEN].add(console::clockSince(a.time, alienTime[i]) - interval(a));
        }
    }
    // Bullets keep their order as others leave the store and new ones join at
    // its end; each one seen before is where it was or one step on.
    int k = 0;
    for (int j = 0; j < game->s.numOfBullets && j < MOST_ACTORS; ++j) {
        const bulletCls& b = game->s.bullets[j];
        // The position must fit the time: the same time means the same place, a new time exactly
        // one step on. A bullet seen at 10, 5 with step 1, 0 must then be at 11, 5.
        const auto same = [&](const bulletSeen& o) {
            if (o.addx != b.addx || o.addy != b.addy) {
                return false;
            }
            if (o.time == b.time) {
                return o.x == b.x && o.y == b.y;
            }
            return o.x + o.addx == b.x && o.y + o.addy == b.y;
        };
        // Old bullets that do not match are taken as gone. If A, B, C were seen and B, C, D are
        // there now, A is passed over, B and C pair up, and D runs k to the end, which stops the
        // search.
        while (k < numBullets && !same(bullets[k])) {
            ++k;
        }
        if (k == numBullets) {
            break;
        }
        if (bullets[k].time != b.time) {
            result.late[BULLET].add(console::clockSince(b.time, bullets[k].time) - interval(b));
        }
        ++k;
    }
    snapshotActors();
}

std::int64_t probeDevice::sendChanges(const console::viewModel& view, bool& changed) {
    using console::VIEW_COLS;
    using console::VIEW_ROWS;
    std::int64_t bytes = 0;
    for (int r = 0; r < VIEW_ROWS; ++r) {
        for (int c = 0; c < VIEW_COLS; ++c) {
            const unsigned char b = view.cell(c, r);
            if (b == shown[r][c]) {
                continue;
            }
            changed = true;
            const int col = c + 1;
            const int row = r + 1;
            int move = position(col, row);
            // Column 0 means the cursor's place is unknown, which leaves only the absolute
            // position.
            if (curCol != 0 && !(curCol == col && curRow == row)) {
                const int down = row - curRow;
                int vertical = 0;
                if (down > 0) {
                    vertical = std::min(down, csi(down));
                } else if (down < 0) {
                    vertical = csi(-down);
                }
                int along = 0;
                const int right = col - curCol;
                if (right > 0) {
                    along = csi(right);
                    if (down == 0) {
                        int through = 0;
                        // On the same row the cursor can also move right by printing again what is
                        // there. The scan has already brought these cells up to date. From column
                        // 10 to 12, two one-byte glyphs cost 2 bytes.
                        for (int x = curCol; x < col; ++x) {
                            through += glyphBytes(shown[r][x - 1]);
                        }
                        along = std::min(along, through);
                    }
                } else if (right < 0) {
                    // Backspaces, a control sequence, or a carriage return and a move right from
                    // column 1. From column 40 to 1 that is 39 backspaces against a single
                    // carriage return.
                    along = std::min({-right, csi(-right), 1 + (col > 1 ? csi(col - 1) : 0)});
                }
                move = std::min(move, vertical + along);
            } else if (curCol == col && curRow == row) {
                move = 0;
            }
            bytes += move + glyphBytes(b);
            shown[r][c] = b;
            // After the last column a terminal may hold the cursor there or wrap it, so the next
            // changed cell gets an absolute move.
            curCol = col == VIEW_COLS ? 0 : col + 1;
            curRow = row;
        }
    }
    return bytes;
}

void probeDevice::exit(int status) {
    result.status = status;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.peakRssKb = usage.ru_maxrss;
    if (fd >= 0) {
        // The report goes out as its raw memory, so the reader must use the same layout. An error
        // or a zero return leaves it cut short.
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
    inner.exit(status);
    std::abort();
}

} // namespace bench

// ---- The wrapped calls ------------------------------------------------------

using bench::calls;

extern "C" {

// The linker's --wrap option sends calls of X to __wrap_X and offers the original as __real_X. The
// console names are mangled with their parameter types: _ZN7console7putcharEi is
// console::putchar(int), so a changed signature needs a new name here.
ssize_t __real_read(int fd, void* buf, std::size_t n);
ssize_t __real_write(int fd, const void* buf, std::size_t n);
int __real_poll(pollfd* fds, nfds_t n, int timeout);
int __real_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask);
int __real__ZN7console7putcharEi(int c);
int __real__ZN7console6printfEPKcz(const char* fmt, ...);
int __real__ZN7console4putsEPKc(const char* s);
void __real__ZN7console6clrscrEv();
int __real__ZN7console5kbhitEv();

ssize_t __wrap_read(int fd, void* buf, std::size_t n) {
    const ssize_t got = __real_read(fd, buf, n);
    if (fd == STDIN_FILENO) {
        ++calls.reads;
        // A failed read returns -1, which must not lower the byte total; it still counts as a
        // call.
        calls.readBytes += got > 0 ? got : 0;
    }
    return got;
}

ssize_t __wrap_write(int fd, const void* buf, std::size_t n) {
    const ssize_t done = __real_write(fd, buf, n);
    if (fd == STDOUT_FILENO) {
        ++calls.writes;
        calls.writeBytes += done > 0 ? done : 0;
    }
    return done;
}

int __wrap_poll(pollfd* fds, nfds_t n, int timeout) {
    ++calls.polls;
    return __real_poll(fds, n, timeout);
}

int __wrap_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    const std::int64_t start = bench::monoNs();
    const int got = __real_ppoll(fds, n, timeout, mask);
    ++calls.rests;
    calls.restNs += bench::monoNs() - start;
    return got;
}

int __wrap__ZN7console7putcharEi(int c) {
    const char b = static_cast<char>(c);
    bench::countNaive(&b, 1);
    return __real__ZN7console7putcharEi(c);
}

int __wrap__ZN7console6printfEPKcz(const char* fmt, ...) {
    char small[1024];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (n < 0) {
        return n;
    }
    std::string large;
    const char* text = small;
    if (static_cast<std::size_t>(n) >= sizeof small) {
        large.resize(static_cast<std::size_t>(n) + 1);
        // The first vsnprintf used up args, so the list has to be started again for the second.
        va_start(args, fmt);
        std::vsnprintf(large.data(), large.size(), fmt, args);
        va_end(args);
        text = large.data();
    }
    bench::countNaive(text, static_cast<std::size_t>(n));
    // Variable arguments cannot be handed on to another variadic function, so the formatted text
    // goes instead. The "%s" keeps a percent sign in it from being read as a format.
    return __real__ZN7console6printfEPKcz("%s", text);
}

int __wrap__ZN7console4putsEPKc(const char* s) {
    bench::countNaive(s, std::strlen(s) + 1);
    return __real__ZN7console4putsEPKc(s);
}

void __wrap__ZN7console6clrscrEv() {
    // ESC [ 2 J
    ++calls.naiveWrites;
    calls.naiveBytes += 4;
    __real__ZN7console6clrscrEv();
}

int __wrap__ZN7console5kbhitEv() {
    // Taken before the key test, so one poll and one read inside it give endPass a 2.
    const std::int64_t before = calls.reads + calls.polls;
    const int got = __real__ZN7console5kbhitEv();
    if (bench::active != nullptr) {
        bench::active->endPass(calls.reads + calls.polls - before);
    }
    return got;
}

// The heap, counted; glibc's own allocator does the work.
void* __libc_malloc(std::size_t n);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t n);
void __libc_free(void* p);

// Must not allocate anything itself, or it would call itself without end.
void* malloc(std::size_t n) noexcept {
    ++calls.allocs;
    calls.allocBytes += static_cast<std::int64_t>(n);
    return __libc_malloc(n);
}

void* calloc(std::size_t n, std::size_t size) noexcept {
    ++calls.allocs;
    calls.allocBytes += static_cast<std::int64_t>(n * size);
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t n) noexcept {
    ++calls.allocs;
    // The full new size is counted, not the growth: going from 100 to 150 bytes adds 150.
    calls.allocBytes += static_cast<std::int64_t>(n);
    return __libc_realloc(p, n);
}

void free(void* p) noexcept {
    __libc_free(p);
}

} // extern "C"
