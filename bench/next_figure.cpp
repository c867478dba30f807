// The number the page's figures start at, for bench/web/web_bench.js: they
// go on from the last in the list of figures.
//
//   quorvex_next_figure
#include "bench/figures.h"

#include <cstdio>

int main() {
    std::printf("%d\n", static_cast<int>(bench::figure::COUNT) + 1);
}
