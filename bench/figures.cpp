#include "bench/figures.h"

#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

struct group {
    const char* title;
};

// A row's `group` is an index into this list, so a title put in anywhere but at the end means
// renumbering the rows of the groups after it.
const group GROUPS[] = {
    {"The main loop: a scripted stage-1 game (the ship moving and firing, five aliens)"},
    {"Pacing: the same game played longer, lateness beyond each actor's interval"},
    {"Terminal output over the same play"},
    {"Keys over the same play"},
    {"Rests over the same play"},
    {"The real program in an 80x25 tmux pane, typed the same keys, seen from outside"},
    {"The real program on a pty, started again and again on each maze"},
    {"Stage changes, on the virtual console"},
    {"A paste into the real program where nothing can move, then Escape"},
    {"Again on two cores, beside two busy processes"},
    {"Micro figures: one call each, median of 3 runs"},
    {"quorvex-check on one file, from opening it to its report's last line, median of 3 runs"},
};

// `target` is only text for the last column: nothing here compares it with what was measured, and
// a dash stands where there is none.
struct row {
    figure id;
    int group;
    const char* what;
    const char* target;
};

// In the order they are printed; the number of a figure is its place here.
// The page's figures follow the last of these: bench/web/web_bench.js numbers
// them on from the number quorvex_next_figure prints.
const row ROWS[] = {
    {figure::passOnTerminal, 0, "Pass on a pty, time outside its rest", "—"},
    {figure::callsPerKbhit, 0, "`read`/`poll` calls per `kbhit`: mean, most in one", "≤ 1"},
    {figure::allocatingPassesTerminal, 0, "Passes on the pty that allocated (no stage change)",
     "0"},
    {figure::passOnVirtual, 0, "Pass on the virtual device on the real clock, never resting", "—"},
    {figure::allocatingPassesVirtual, 0, "Passes on the virtual device that allocated", "0"},
    {figure::shipLateness, 1, "Ship lateness p50 / p99 / max", "p99 ≤ 1, max ≤ 2 ms"},
    {figure::bulletLateness, 1, "Bullet lateness p50 / p99 / max", "p99 ≤ 1, max ≤ 2 ms"},
    {figure::alienLateness, 1, "Alien lateness p50 / p99 / max", "p99 ≤ 1, max ≤ 2 ms"},
    {figure::moveRates, 1, "Moves per second: ship, bullet, alien", "within 1 % of 10, 20, 5"},
    {figure::bytesPerSecond, 2, "Bytes/s written to the terminal", "—"},
    {figure::againstNaive, 2,
     "… against a naive writer (a full position and the glyphs per "
     "console write)",
     "≤ 0.25×"},
    {figure::againstBound, 2, "… against the changed-cells lower bound", "≤ 1.2×"},
    {figure::passesUnderBound, 2, "Passes in which the terminal got fewer bytes than the bound",
     "0"},
    {figure::writeCalls, 2, "`write` calls/s", "—"},
    {figure::changedPassesOneWrite, 2, "Passes that changed the picture / of them with one `write`",
     "all"},
    {figure::changedPassesOtherWrites, 2, "Changed passes with more writes / with none", "0 / 0"},
    {figure::unchangedPassesWriting, 2, "Unchanged passes with a `write`", "0"},
    {figure::bellPasses, 2, "Passes with a bell, and their writes", "two writes each"},
    {figure::keyLatency, 3,
     "Key byte written to the terminal → its key in the queue, "
     "p50 / p99 / max",
     "p99 ≤ 1000 µs"},
    {figure::keysLate, 3, "Keys reported by a later `kbhit` than the one that read their byte",
     "0"},
    {figure::cpuOnTerminal, 4, "CPU while playing, of one core (the probe's work included)",
     "≤ 0.3 %"},
    {figure::wakeUps, 4, "Wake-ups per second / moves that fell due + keys read per second",
     "≤ moves + keys + 20"},
    {figure::switchesOnTerminal, 4, "Context switches per second, voluntary / not", "—"},
    {figure::restingShare, 4, "Share of play spent resting", "—"},
    {figure::cpuInTmux, 5, "CPU while playing, of one core", "≤ 0.3 %"},
    {figure::switchesInTmux, 5, "Context switches per second, voluntary / not", "—"},
    {figure::firstPictureStage1, 6, "Start → complete first picture, stage 1 (17x51): p50 / max",
     "—"},
    {figure::firstPictureLargest, 6,
     "Start → complete first picture, 23x79 (stage 9's maze as stage 1): p50 / max", "≤ 20 ms"},
    {figure::escapeStage1, 6, "Lone Escape → process ended, stage 1: p50 / max", "≤ 30 + 5 ms"},
    {figure::escapeLargest, 6, "Lone Escape → process ended, 23x79: p50 / max", "≤ 30 + 5 ms"},
    {figure::rssStage1, 6, "Peak RSS, stage 1", "≤ 4 MiB"},
    {figure::rssLargest, 6, "Peak RSS, 23x79", "≤ 4 MiB"},
    {figure::stageChangeHeap, 7, "Bytes / allocations per stage change, stages 2 to 9", "—"},
    {figure::pasteToEnd, 8, "10 MB paste: its last byte taken by the terminal → process ended",
     "< 500 ms"},
    {figure::pasteWhole, 8, "10 MB paste: first byte → process ended", "—"},
    {figure::pasteRss, 8, "Peak RSS after a 10 MB paste", "flat, as after a start"},
    {figure::loadedLateness, 9, "Lateness p99 / max: ship, bullet, alien", "p99 ≤ 1, max ≤ 2 ms"},
    {figure::loadedKeyLatency, 9, "Key byte → its key in the queue, p50 / p99 / max",
     "p99 ≤ 1000 µs"},
    {figure::loadedCpuOnTerminal, 9, "CPU while playing on the pty, of one core", "≤ 0.3 %"},
    {figure::loadedWakeUps, 9, "Wake-ups per second / moves due + keys read per second",
     "≤ moves + keys + 20"},
    {figure::loadedCpuInTmux, 9, "CPU while playing in tmux, from outside, of one core", "≤ 0.3 %"},
    {figure::loadedSwitchesInTmux, 9, "Context switches per second in tmux, voluntary / not", "—"},
    {figure::deadEnd, 10, "`DeadEnd` on the 23x79 maze, every free cell and direction in turn",
     "—"},
    {figure::moveAlienStage1, 10, "`moveAlien`, alien 0 from every free cell in turn, stage 1",
     "—"},
    {figure::moveAlienLargest, 10, "… the same on the 23x79 maze", "—"},
    {figure::cellIntoConsole, 10, "One cell written: `gotoxy` + `putchar` into the console", "—"},
    {figure::cellToBytes, 10, "… and on through the next key test to the terminal's bytes", "—"},
    {figure::keyDecoder, 10, "Key decoder, per byte", "—"},
    {figure::goYetNotDue, 10, "`goYet` on the terminal's clock, not due", "—"},
    {figure::goYetDue, 10, "`goYet` on the terminal's clock, due", "—"},
    {figure::checkSmall, 11, "23x78 maze", "—"},
    {figure::checkSmallMap, 11, "23x78 maze, `--map`", "—"},
    {figure::checkLargest, 11, "510x512 maze, the largest the game plays", "< 5 ms"},
    {figure::checkLargestMap, 11, "510x512 maze, `--map`", "< 5 ms"},
    {figure::checkOpen, 11, "510x512 open floor", "< 5 ms"},
    {figure::checkOpenMap, 11, "510x512 open floor, `--map`", "< 5 ms"},
    {figure::checkRefused, 11,
     "512x512 maze, which the game refuses (rows x (columns + 2) = 263,168)", "—"},
};

// This catches a row too few or too many, but not two rows that have changed places; the
// figureTable constructor looks for those.
static_assert(sizeof ROWS / sizeof ROWS[0] == static_cast<std::size_t>(figure::COUNT),
              "every figure has its row");

// Right only while ROWS stands in enum order; f must be a real figure, since COUNT would index one
// past the end.
const row& rowOf(figure f) {
    return ROWS[static_cast<int>(f)];
}

} // namespace

std::string duration(double ns) {
    const char* units[] = {"ns", "µs", "ms", "s"};
    int u = 0;
    // The limit is 999.5 rather than 1000 because %.3g rounds 999.5 up and would print it as
    // 1e+03. So 999.4 stays "999 ns", 999.7 becomes "1 µs", and 1234567 is divided twice to give
    // "1.23 ms". Seconds are the last unit, so 2000 s does come out as "2e+03 s".
    while (u < 3 && ns >= 999.5) {
        ns /= 1000;
        ++u;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g %s", ns, units[u]);
    return text;
}

figureTable::figureTable() {
    for (int i = 0; i < static_cast<int>(figure::COUNT); ++i) {
        // A row out of place would put a value beside another figure's wording and number, so the
        // program stops before it prints any row.
        if (static_cast<int>(ROWS[i].id) != i) {
            std::fprintf(stderr, "figure %d stands out of place in the list of figures\n", i + 1);
            std::abort();
        }
    }
}

void figureTable::print(figure f, const std::string& measured) {
    const int i = static_cast<int>(f);
    const row& r = rowOf(f);
    // `last` is -1 until the first row, and that is tested first so that ROWS[-1] is never read.
    // When shipLateness (index 5, group 1) follows allocatingPassesVirtual (index 4, group 0), the
    // group differs, so a new heading comes out and then row 6.
    if (last < 0 || ROWS[last].group != r.group) {
        std::printf("\n### %s\n\n| # | Figure | Measured | Target |\n|---|---|---|---|\n",
                    GROUPS[r.group].title);
    }
    // The same figure printed twice counts as out of order too. Skipping ahead does not;
    // complete() finds the gap instead. The flag is never cleared, although `last` moves back to
    // the earlier figure.
    if (i <= last) {
        outOfOrder = true;
    }
    std::printf("| %d | %s | %s | %s |\n", i + 1, r.what, measured.c_str(), r.target);
    // Standard output is fully buffered when it goes to a file or a pipe. Flushing shows each row
    // as soon as it is measured, and keeps it if the program aborts later.
    std::fflush(stdout);
    printed[i] = true;
    last = i;
}

// The row is still filled and marked as printed, so complete() does not report this figure as left
// out.
void figureTable::missing(figure f, const std::string& why) {
    print(f, "not measured: " + why);
}

// Only groups with at least one printed row are held to account, so a program answers just for the
// groups it began. If checkSmall alone was printed, the other six figures of group 11 are each
// named on standard error and the result is false; if nothing was printed, it is true.
bool figureTable::complete() const {
    bool all = !outOfOrder;
    if (outOfOrder) {
        std::fprintf(stderr, "figures were printed out of their order\n");
    }
    for (int i = 0; i < static_cast<int>(figure::COUNT); ++i) {
        bool begun = false;
        // Looks through the whole list for a printed row in figure i's group, before or after it,
        // so a gap at the start of a group is found as well as one at its end.
        for (int j = 0; j < static_cast<int>(figure::COUNT); ++j) {
            begun = begun || (printed[j] && ROWS[j].group == ROWS[i].group);
        }
        if (begun && !printed[i]) {
            std::fprintf(stderr, "figure %d (%s) was not printed\n", i + 1, ROWS[i].what);
            all = false;
        }
    }
    return all;
}

} // namespace bench
