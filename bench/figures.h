// Every figure `make bench` prints, in the order it prints them, each one
// row of a table: the one list the benchmark programs share, so that a figure
// has the same number in every program's output and in BENCHMARKS.md. A new
// figure is a new row where it is printed; new programs add theirs at the end.
#pragma once

#include <string>

namespace bench {

enum class figure {
    // The main loop
    passOnTerminal,
    callsPerKbhit,
    allocatingPassesTerminal,
    passOnVirtual,
    allocatingPassesVirtual,
    // Pacing
    shipLateness,
    bulletLateness,
    alienLateness,
    moveRates,
    // Terminal output
    bytesPerSecond,
    againstNaive,
    againstBound,
    passesUnderBound,
    writeCalls,
    changedPassesOneWrite,
    changedPassesOtherWrites,
    unchangedPassesWriting,
    bellPasses,
    // Keys
    keyLatency,
    keysLate,
    // Rests
    cpuOnTerminal,
    wakeUps,
    switchesOnTerminal,
    restingShare,
    // tmux
    cpuInTmux,
    switchesInTmux,
    // Starts
    firstPictureStage1,
    firstPictureLargest,
    escapeStage1,
    escapeLargest,
    rssStage1,
    rssLargest,
    // Stage changes
    stageChangeHeap,
    // Paste
    pasteToEnd,
    pasteWhole,
    pasteRss,
    // Two loaded cores
    loadedLateness,
    loadedKeyLatency,
    loadedCpuOnTerminal,
    loadedWakeUps,
    loadedCpuInTmux,
    loadedSwitchesInTmux,
    // Micro
    deadEnd,
    moveAlienStage1,
    moveAlienLargest,
    cellIntoConsole,
    cellToBytes,
    keyDecoder,
    goYetNotDue,
    goYetDue,
    // The stage checker
    checkSmall,
    checkSmallMap,
    checkLargest,
    checkLargestMap,
    checkOpen,
    checkOpenMap,
    checkRefused,
    COUNT
};

// A duration in the unit that shows it with at most three digits before the point.
std::string duration(double ns);

// Prints figures as rows of Markdown tables, one table for each group of
// figures, and keeps track of which it printed.
class figureTable {
  public:
    figureTable();

    void print(figure f, const std::string& measured);
    // A figure that could not be measured, and why.
    void missing(figure f, const std::string& why);
    // True when every figure of every group begun was printed, in order; else says which not.
    bool complete() const;

  private:
    bool printed[static_cast<int>(figure::COUNT)] = {};
    int last = -1;
    bool outOfOrder = false;
};

} // namespace bench
