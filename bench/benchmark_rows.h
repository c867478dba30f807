// Google Benchmark's results as rows of the figure table: for each
// benchmark, the median of three runs, under the figure it gives.
#pragma once

#include "bench/figures.h"

#include <string>
#include <utility>
#include <vector>

namespace bench {

// Runs this program's benchmarks, each named in `figures` with the figure it
// gives. Options other than Google Benchmark's own are refused (status 2);
// otherwise 0, or 1 when a benchmark has no figure or a figure went missing.
int runAsFigures(int argc, char** argv, const std::vector<std::pair<std::string, figure>>& figures);

} // namespace bench
