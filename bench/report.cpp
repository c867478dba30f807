/*
 * Gathers lateness into a histogram with one bin per millisecond, and adds the reports of several
 * games into one.
 */
#include "bench/report.h"

#include <algorithm>

namespace bench {

void lateness::add(std::int32_t late) {
    // The first move sets max outright, so a negative lateness is not hidden by the initial 0.
    max = moves == 0 ? late : std::max(max, late);
    ++moves;
    sum += late;
    ++bins[std::clamp(late, 0, BINS - 1)];
}

void lateness::merge(const lateness& o) {
    if (o.moves == 0) {
        return;
    }
    max = moves == 0 ? o.max : std::max(max, o.max);
    moves += o.moves;
    sum += o.sum;
    for (int i = 0; i < BINS; ++i) {
        bins[i] += o.bins[i];
    }
}

// Walks the bins up to the wanted share: with 200 moves and p = 0.99 it returns the first bin by
// which 198 have been seen. The last bin holds everything from 1023 ms up.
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

void report::add(const report& o) {
    count += o.count;
    calls += o.calls;
    mostCallsPerKbhit = std::max(mostCallsPerKbhit, o.mostCallsPerKbhit);
    for (int k = 0; k < KINDS; ++k) {
        late[k].merge(o.late[k]);
    }
    boundKnown = boundKnown && o.boundKnown;
}

} // namespace bench
