// The calls a scripted game makes, counted in its own process since it
// started: the system calls through the linker's wrapping of them, the heap
// through a counting malloc, and every console write together with what a
// naive writer would send for it (a full cursor position, then the glyphs).
#pragma once

#include "bench/tally.h"

namespace bench {

enum class call {
    reads, // read() on standard input
    readBytes,
    polls,
    rests, // ppoll(): the rests between passes, and the time spent in them
    restNs,
    writes, // write() on standard output
    writeBytes,
    allocs, // malloc, calloc and realloc, operator new included
    allocBytes,
    naiveWrites,
    naiveBytes,
    COUNT
};

using callCounts = tally<call>;

extern callCounts calls;

} // namespace bench
