// The benchmarks' own clock, in nanoseconds from an arbitrary start.
#pragma once

#include <cstdint>
#include <ctime>

namespace bench {

inline std::int64_t monoNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline double ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

} // namespace bench
