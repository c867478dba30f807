// The list of figures every benchmark program prints from: a program that
// leaves out a figure of a group it began, or prints figures out of their
// order, is told it did not print them all; a group it never began is not
// asked of it, and a figure told missing counts as printed.
#include "bench/figures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bench::figure;

struct printCase {
    const char* name;
    std::vector<figure> printed;
    bool complete;
};

TEST(figureTable, TellsWhetherEachGroupBegunWasPrintedWholeAndInOrder) {
    const printCase cases[] = {
        {"nothing printed", {}, true},
        {"a whole group",
         {figure::shipLateness, figure::bulletLateness, figure::alienLateness, figure::moveRates},
         true},
        {"two whole groups, the one between them not begun",
         {figure::cpuInTmux, figure::switchesInTmux, figure::stageChangeHeap},
         true},
        {"one left out", {figure::shipLateness, figure::bulletLateness, figure::moveRates}, false},
        {"the last of a group left out", {figure::cpuInTmux}, false},
        {"two swapped",
         {figure::shipLateness, figure::alienLateness, figure::bulletLateness, figure::moveRates},
         false},
        {"one printed twice",
         {figure::cpuInTmux, figure::cpuInTmux, figure::switchesInTmux},
         false},
        {"groups out of their order",
         {figure::stageChangeHeap, figure::cpuInTmux, figure::switchesInTmux},
         false},
    };
    for (const printCase& c : cases) {
        bench::figureTable table;
        for (const figure f : c.printed) {
            table.print(f, "measured");
        }
        EXPECT_EQ(table.complete(), c.complete) << c.name;
    }
}

TEST(figureTable, AFigureToldMissingCountsAsPrinted) {
    bench::figureTable table;
    table.print(figure::cpuInTmux, "measured");
    table.missing(figure::switchesInTmux, "not here");
    EXPECT_TRUE(table.complete());
}

} // namespace
