/*
 * Runs the benchmark sections and turns their raw counts into the figures of the table. A section
 * plays or starts the game, formats the rates and quantiles with the small helpers, and prints
 * them or marks them missing with the reason. The helpers that divide by play time rely on anyPlay
 * having been asked first. Each section takes what it needs from the runs record, so it can run
 * without the others.
 */
#include "bench/sections.h"

#include "bench/busy_load.h"
#include "bench/counted_calls.h"
#include "bench/real_program.h"
#include "bench/scripted_game.h"
#include "bench/tmux_play.h"
#include "console/virtual_device.h"
#include "game/game.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace bench {
namespace {

namespace fs = std::filesystem;

// The attribute has the compiler check the arguments against the format. Anything past 511
// characters is cut off.
__attribute__((format(printf, 1, 2))) std::string text(const char* format, ...) {
    char out[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
    return out;
}

// Nearest rank on a sorted copy: for 10 values and p = 0.99, ceil(9.9) - 1 gives index 9, the
// largest; for 5 values and p = 0.5 it gives index 2, the middle one. No values give 0, so callers
// print the count beside it.
double quantile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

double seconds(const report& r) {
    return static_cast<double>(r.count[played::playNs]) / 1e9;
}

// Needs play time above zero, so anyPlay is asked before any figure that comes through here.
double perSecond(std::int64_t n, const report& r) {
    return static_cast<double>(n) / seconds(r);
}

// CPU time as a share of one core: 50 ms over 10 s is 0.5 %.
double percentOfCore(std::int64_t cpuNs, double overSeconds) {
    return 100.0 * static_cast<double>(cpuNs) / (overSeconds * 1e9);
}

std::string games(int n) {
    return std::to_string(n) + (n == 1 ? " game" : " games");
}

std::string mib(long kb) {
    return text("%.2f MiB", static_cast<double>(kb) / 1024);
}

// A pass on the terminal follows a wake-up from a rest, and its time outside
// the rest takes in the system calls around it; one on the virtual console on
// the real clock never rests.
std::string passTime(const totals& t) {
    const report& r = t.r;
    const double passes = static_cast<double>(r.count[played::passes]);
    // Play time less the time spent resting: 10 s of play with 9.9 s of rest over 1000 passes
    // gives 100 µs a pass.
    const double awake = static_cast<double>(r.count[played::playNs] - r.calls[call::restNs]);
    return duration(awake / passes) + text(" (%.0f passes, %.1f s, ", passes, seconds(r)) +
           games(t.games) + ")";
}

// Median, 99th percentile and worst. The first two come from bins that stop at 1023 ms while the
// worst is kept exactly, so it can be far larger.
std::string latenessOf(const report& r, kind k) {
    const bench::lateness& l = r.late[k];
    return text("%d / %d / %d ms (%lld moves)", l.percentile(0.5), l.percentile(0.99), l.max,
                static_cast<long long>(l.moves));
}

// Each move restarts the interval from its own reading, so the rate is one
// move per interval plus the mean lateness.
std::string moveRates(const report& r) {
    // Milliseconds between moves, in the order of kind: ship, bullet, alien. The deviations below
    // are only as good as the match between these and the game's own intervals.
    const double intervals[KINDS] = {100, 50, 200};
    double rate[KINDS];
    double off[KINDS];
    for (int k = 0; k < KINDS; ++k) {
        rate[k] = 1000.0 / (intervals[k] + r.late[k].mean());
        // Deviation from the ideal rate: a ship 1 ms late on average makes 1000 / 101 = 9.901
        // moves a second, 0.99 % below 10.
        off[k] = (rate[k] * intervals[k] / 1000.0 - 1) * 100;
    }
    return text("%.3f, %.3f, %.3f (%+.2f %%, %+.2f %%, %+.2f %%)", rate[SHIP], rate[BULLET],
                rate[ALIEN], off[SHIP], off[BULLET], off[ALIEN]);
}

std::string keyLatency(const totals& t) {
    return text("%.0f / %.0f / %.0f µs (%zu keys)", quantile(t.keyUs, 0.5), quantile(t.keyUs, 0.99),
                quantile(t.keyUs, 1.0), t.keyUs.size());
}

std::string cpu(const report& r) {
    return text("%.3f %%", percentOfCore(r.count[played::cpuNs], seconds(r)));
}

// Puts the rests per second beside the moves and keys per second that give reason to wake. Several
// moves can fall in one pass, so the two sides need not be equal.
std::string wakeUps(const totals& t) {
    const report& r = t.r;
    std::int64_t moves = 0;
    for (const bench::lateness& l : r.late) {
        moves += l.moves;
    }
    return text("%.1f / %.1f + %.1f", perSecond(r.calls[call::rests], r), perSecond(moves, r),
                perSecond(static_cast<std::int64_t>(t.keyUs.size()), r));
}

void output(figureTable& table, const report& r) {
    const tally<played>& n = r.count;
    const double bytes = perSecond(r.calls[call::writeBytes], r);
    const double naive = perSecond(r.calls[call::naiveBytes], r);
    const double lower = perSecond(n[played::lowerBytes], r);
    table.print(figure::bytesPerSecond, text("%.0f", bytes));
    // Below 1 the game sends less than the naive writer: 500 against 25000 bytes a second prints
    // 0.020×.
    table.print(figure::againstNaive, text("%.3f× (%.0f bytes/s)", bytes / naive, naive));
    const std::string kept = "the changes of some pass could not be kept";
    // report::add clears boundKnown for the whole sum as soon as one game lacks its bound; the
    // lower bytes are then incomplete, and no ratio is printed.
    if (r.boundKnown) {
        table.print(figure::againstBound, text("%.3f× (%.0f bytes/s)", bytes / lower, lower));
        table.print(figure::passesUnderBound,
                    text("%lld of %lld", static_cast<long long>(n[played::passesUnderBound]),
                         static_cast<long long>(n[played::changedPasses] + n[played::bellPasses])));
    } else {
        table.missing(figure::againstBound, kept);
        table.missing(figure::passesUnderBound, kept);
    }
    table.print(figure::writeCalls,
                text("%.1f (naive writer: %.1f)", perSecond(r.calls[call::writes], r),
                     perSecond(r.calls[call::naiveWrites], r)));
    table.print(figure::changedPassesOneWrite,
                text("%lld / %lld", static_cast<long long>(n[played::changedPasses]),
                     static_cast<long long>(n[played::changedOneWrite])));
    table.print(figure::changedPassesOtherWrites,
                text("%lld / %lld", static_cast<long long>(n[played::changedMoreWrites]),
                     static_cast<long long>(n[played::changedNoWrite])));
    table.print(figure::unchangedPassesWriting,
                text("%lld", static_cast<long long>(n[played::unchangedWithWrite])));
    table.print(figure::bellPasses,
                text("%lld, %lld", static_cast<long long>(n[played::bellPasses]),
                     static_cast<long long>(n[played::bellPassWrites])));
}

// Detailed, as the lateness and drawing figures need the probe to follow the actors and the
// picture.
totals paced(const runs& r) {
    return playFor(r.o.playSeconds, where::terminal, true, r.stage1.path());
}

// False, with figures first to last told missing, when no game played a pass.
bool anyPlay(const runs& r, const totals& t, figure first, figure last) {
    if (t.r.count[played::passes] > 0) {
        return true;
    }
    // Relies on the order of the enumerators: each figure declared from first to last is marked,
    // so a new one placed between them is marked as well.
    for (int f = static_cast<int>(first); f <= static_cast<int>(last); ++f) {
        r.table.missing(static_cast<figure>(f), "no game played");
    }
    return false;
}

void terminalPasses(const runs& r, const totals& term) {
    const tally<played>& n = term.r.count;
    r.table.print(figure::passOnTerminal, passTime(term));
    // Mean number of read and poll calls in a key test, then the highest in a single one.
    r.table.print(figure::callsPerKbhit, text("%.3f, %lld",
                                              static_cast<double>(n[played::kbhitCalls]) /
                                                  static_cast<double>(n[played::passes]),
                                              static_cast<long long>(term.r.mostCallsPerKbhit)));
    r.table.print(figure::allocatingPassesTerminal,
                  text("%lld", static_cast<long long>(n[played::passesAllocating])));
}

void playFigures(const runs& r, const totals& t) {
    r.table.print(figure::shipLateness, latenessOf(t.r, SHIP));
    r.table.print(figure::bulletLateness, latenessOf(t.r, BULLET));
    r.table.print(figure::alienLateness, latenessOf(t.r, ALIEN));
    r.table.print(figure::moveRates, moveRates(t.r));
    output(r.table, t.r);
    r.table.print(figure::keyLatency, keyLatency(t));
    r.table.print(figure::keysLate,
                  text("%lld of %zu", static_cast<long long>(t.keysLate), t.keyUs.size()));
    r.table.print(figure::cpuOnTerminal,
                  cpu(t.r) + text(" (%.1f s, ", seconds(t.r)) + games(t.games) + ")");
    r.table.print(figure::wakeUps, wakeUps(t));
    r.table.print(figure::switchesOnTerminal,
                  text("%.1f / %.1f", perSecond(t.r.count[played::voluntarySwitches], t.r),
                       perSecond(t.r.count[played::involuntarySwitches], t.r)));
    r.table.print(figure::restingShare,
                  text("%.3f %%", 100.0 * static_cast<double>(t.r.calls[call::restNs]) /
                                      static_cast<double>(t.r.count[played::playNs])));
}

void tmuxFigures(const runs& r, figure cpuFigure, figure switchesFigure) {
    const tmuxResult t = playInTmux(r.o.game, r.stage1.path(), r.o.playSeconds);
    if (!t.failure.empty()) {
        r.table.missing(cpuFigure, t.failure);
        r.table.missing(switchesFigure, t.failure);
        return;
    }
    // The figures below are divided by the time measured, not by the seconds asked for, so a game
    // lost early still gives proper rates.
    const std::string over = t.endedEarly ? text(" (the game was lost after %.1f s)", t.seconds)
                                          : text(" (%.1f s, %d keys)", t.seconds, t.keys);
    r.table.print(cpuFigure, text("%.3f %%", percentOfCore(t.cpuNs, t.seconds)) + over);
    r.table.print(switchesFigure,
                  text("%.1f / %.1f", static_cast<double>(t.voluntarySwitches) / t.seconds,
                       static_cast<double>(t.involuntarySwitches) / t.seconds));
}

} // namespace

void mainLoop(const runs& r) {
    // Not detailed: following the actors and the picture costs time in each pass, and that time is
    // what is measured here.
    const totals term = playFor(r.o.passSeconds, where::terminal, false, r.stage1.path());
    const totals virt = playFor(r.o.passSeconds, where::virtualConsole, false, r.stage1.path());
    if (anyPlay(r, term, figure::passOnTerminal, figure::allocatingPassesTerminal)) {
        terminalPasses(r, term);
    }
    if (anyPlay(r, virt, figure::passOnVirtual, figure::allocatingPassesVirtual)) {
        r.table.print(figure::passOnVirtual, passTime(virt));
        r.table.print(figure::allocatingPassesVirtual,
                      text("%lld", static_cast<long long>(virt.r.count[played::passesAllocating])));
    }
}

void play(const runs& r) {
    const totals t = paced(r);
    if (anyPlay(r, t, figure::shipLateness, figure::restingShare)) {
        playFigures(r, t);
    }
}

void inTmux(const runs& r) {
    tmuxFigures(r, figure::cpuInTmux, figure::switchesInTmux);
}

void starts(const runs& r) {
    // The samples of one maze and the figures they go to. The vectors and the peak have defaults,
    // so the rows below name only the folder and the figures.
    struct maze {
        const stageFolder& stages;
        figure firstPicture, escape, rss;
        std::vector<double> first = {};
        std::vector<double> escapes = {};
        long peakRssKb = 0;
    } mazes[] = {
        {r.stage1, figure::firstPictureStage1, figure::escapeStage1, figure::rssStage1},
        {r.largest, figure::firstPictureLargest, figure::escapeLargest, figure::rssLargest},
    };
    for (maze& m : mazes) {
        for (int i = 0; i < r.o.starts; ++i) {
            const startResult s = startAndQuit(r.o.game, m.stages);
            // A start whose picture or end did not come in time adds no sample, so the quantiles
            // cover the successes and the printed counts tell how many there were.
            if (s.firstPictureMs >= 0) {
                m.first.push_back(s.firstPictureMs);
            }
            if (s.escapeMs >= 0) {
                m.escapes.push_back(s.escapeMs);
            }
            m.peakRssKb = std::max(m.peakRssKb, s.peakRssKb);
        }
    }
    // An alien on the ship or on another hides one, and the picture is never told complete.
    for (const maze& m : mazes) {
        if (m.first.empty()) {
            r.table.missing(m.firstPicture, "no start's picture was seen complete");
            continue;
        }
        r.table.print(m.firstPicture,
                      text("%.2f / %.2f ms (%zu of %d starts)", quantile(m.first, 0.5),
                           quantile(m.first, 1.0), m.first.size(), r.o.starts));
    }
    // Separate loops, so that each figure is printed for both mazes before the next begins.
    for (const maze& m : mazes) {
        r.table.print(m.escape, text("%.2f / %.2f ms (%zu of %d ended)", quantile(m.escapes, 0.5),
                                     quantile(m.escapes, 1.0), m.escapes.size(), r.o.starts));
    }
    for (const maze& m : mazes) {
        r.table.print(m.rss, mib(m.peakRssKb));
    }
}

namespace {

// The game's own stage progression on the virtual console, stage by stage.
std::string heapAtStageChanges(const fs::path& dir) {
    // The game finds its stages in the current folder. stageChanges calls this in the child, so
    // the parent's folder stays as it was.
    fs::current_path(dir);
    console::virtualDevice dev(1);
    dev.install();
    gameCls game(gameCls::setUpOnly);
    std::string changes;
    std::int64_t total = 0;
    for (int s = 2; s <= 9; ++s) {
        const callCounts start = calls;
        game.NextStage();
        // Taken before the text below is built, whose own allocations would otherwise be counted
        // as the game's.
        const callCounts used = calls - start;
        total += used[call::allocBytes];
        changes +=
            text("%s%lld/%lld", s == 2 ? "" : ", ", static_cast<long long>(used[call::allocBytes]),
                 static_cast<long long>(used[call::allocs]));
    }
    // Stages 2 to 9 make eight changes.
    return changes + text(" (mean %.0f bytes)", static_cast<double>(total) / 8);
}

} // namespace

// In a process of its own, so that this one's console stays unopened for the games it starts.
void stageChanges(const runs& r) {
    int told[2];
    if (pipe(told) != 0) {
        r.table.missing(figure::stageChangeHeap, "no pipe");
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(told[0]);
        const std::string said = heapAtStageChanges(r.stage1.path());
        // A short write would leave the parent with part of the list, so it is told as a failure
        // through the exit status.
        const bool whole =
            ::write(told[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        _exit(whole ? 0 : 1);
    }
    ::close(told[1]);
    std::string said;
    char buf[512];
    // Reads until the child's end closes. This works because the parent's copy of the writing end
    // was closed above; with it open, read would never see the end. Reading comes before waitpid
    // so that the child cannot block on a full pipe.
    for (ssize_t n; (n = ::read(told[0], buf, sizeof buf)) > 0;) {
        said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(told[0]);
    int status = 0;
    // A failed fork ends up here too: with no child, the read above found the pipe closed at once.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        r.table.missing(figure::stageChangeHeap, "the game did not go through its stages");
        return;
    }
    r.table.print(figure::stageChangeHeap, said);
}

void paste(const runs& r) {
    // Every cell walled in on its own: nothing can move or be hit, whatever is typed.
    std::vector<std::string> rows;
    for (int y = 0; y < 23; ++y) {
        std::string row;
        for (int x = 0; x < 79; ++x) {
            // Free cells lie only where both coordinates are odd: row 0 is solid, row 1 alternates
            // wall and space, giving 11 × 39 = 429 free cells.
            row += y % 2 == 1 && x % 2 == 1 ? ' ' : '#';
        }
        rows.push_back(row);
    }
    const support::scratchFolder folder("paste");
    // writeStage is given no path, so the scratch folder is set up first.
    support::writeStage(1, rows);
    const std::string dir = folder.path().string();
    // Two sizes, ten times apart, show whether time and memory grow with the paste.
    const pasteResult game1 = pasteAndQuit(r.o.game, dir, 1 << 20);
    const pasteResult game10 = pasteAndQuit(r.o.game, dir, 10 << 20);
    // The plain reader only looks for the Escape, so its time shows what the terminal itself
    // costs.
    const pasteResult plain1 = pasteAndQuit("", dir, 1 << 20);
    const pasteResult plain10 = pasteAndQuit("", dir, 10 << 20);
    r.table.print(figure::pasteToEnd,
                  text("%.0f ms (1 MB: %.0f ms)", game10.afterLastMs, game1.afterLastMs));
    r.table.print(figure::pasteWhole,
                  text("%.0f ms (1 MB: %.0f ms; a plain reader: %.0f ms, 1 MB: %.0f ms)",
                       game10.wholeMs, game1.wholeMs, plain10.wholeMs, plain1.wholeMs));
    r.table.print(figure::pasteRss,
                  mib(game10.peakRssKb) + " (1 MB: " + mib(game1.peakRssKb) + ")");
}

void onTwoLoadedCores(const runs& r) {
    // Stays in scope to the end, so the tmux run is measured beside the same load as the games on
    // the terminal.
    const busyLoad load(2, 2);
    if (!load.taken()) {
        for (const figure f :
             {figure::loadedLateness, figure::loadedKeyLatency, figure::loadedCpuOnTerminal,
              figure::loadedWakeUps, figure::loadedCpuInTmux, figure::loadedSwitchesInTmux}) {
            r.table.missing(f, "two cores and two busy processes could not be had");
        }
        return;
    }
    const totals t = paced(r);
    if (!anyPlay(r, t, figure::loadedLateness, figure::loadedWakeUps)) {
        // The tmux run starts a game of its own, so it is measured even when none played on the
        // terminal.
        tmuxFigures(r, figure::loadedCpuInTmux, figure::loadedSwitchesInTmux);
        return;
    }
    // 99th percentile and worst of one kind of actor; the loaded figure leaves out the median.
    const auto most = [&](kind k) {
        return text("%d / %d", t.r.late[k].percentile(0.99), t.r.late[k].max);
    };
    r.table.print(figure::loadedLateness,
                  most(SHIP) + ", " + most(BULLET) + ", " + most(ALIEN) + " ms");
    r.table.print(figure::loadedKeyLatency, keyLatency(t));
    r.table.print(figure::loadedCpuOnTerminal, cpu(t.r));
    r.table.print(figure::loadedWakeUps, wakeUps(t));
    tmuxFigures(r, figure::loadedCpuInTmux, figure::loadedSwitchesInTmux);
}

} // namespace bench
